/*
 * Compresses a whole string into one gzip stream in a single deflate call, giving an empty string
 * when zlib cannot start or does not finish.
 */
#include "support/gzip.h"

#include <zlib.h>

namespace testsupport {

std::string Gzip(const std::string& data)
{
    z_stream stream{};
    // Window bits 15, plus 16 for the gzip wrapper.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return std::string();
    // deflateBound sizes the buffer for the worst case, so one Z_FINISH call has room to end the
    // stream.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(done ? stream.total_out : 0);
    deflateEnd(&stream);
    return out;
}

} // namespace testsupport
