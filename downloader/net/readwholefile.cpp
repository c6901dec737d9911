#include "downloader/net/readwholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool CannotRead(const std::string& path, int errorNumber, std::string* error)
{
    *error = path + ": cannot be read (" + std::strerror(errorNumber) + ")";
    return false;
}

} // namespace

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return CannotRead(path, errno, error);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int why = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return CannotRead(path, why != 0 ? why : EINVAL, error);
    }
    bytes->clear();
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int why = errno;
            ::close(fd);
            return CannotRead(path, why, error);
        }
        bytes->append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}
