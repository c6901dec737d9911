// The character-code conversion (NkfConvertSafe). Input: a page's bytes. Promises: with room
// enough the whole page converts, to valid UTF-8; with less room the output is the longest
// whole-character start of the full output that fits, and the call says it was cut; a UTF-16
// page (byte order mark) keeps its step: one more ASCII character in, the same character out
// last; the same page, the same output. Neither buffer is read or written outside its bounds.

#include "downloader/engine/nkf.h"
#include "fuzz/fuzzsupport.h"

#include <cstring>
#include <memory>

namespace {

struct Converted
{
    bool whole = false;
    std::string text;
};

// Each buffer in a heap block of its exact size, so that AddressSanitizer sees any overrun.
Converted Convert(std::string_view page, std::size_t room)
{
    const std::unique_ptr<char[]> in(new char[page.size()]);
    std::memcpy(in.get(), page.data(), page.size());
    const std::unique_ptr<char[]> out(new char[room]);
    unsigned long written = 0;
    FUZZ_CHECK(SetNkfOption("-w"));
    Converted result;
    result.whole = NkfConvertSafe(out.get(), room, &written, in.get(), page.size());
    FUZZ_CHECK(written <= room);
    result.text.assign(out.get(), written);
    return result;
}

// Room for any page: no encoding takes more than three bytes of UTF-8 for one byte in.
std::size_t AmpleRoom(std::string_view page)
{
    return 4 * page.size() + 16;
}

// The longest start of valid UTF-8 `text` that ends on a character boundary within `room` bytes.
std::size_t WholeCharactersWithin(const std::string& text, std::size_t room)
{
    if (room >= text.size())
        return text.size();
    std::size_t length = room;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

void CheckCut(std::string_view page, const std::string& full, std::size_t room)
{
    const Converted cut = Convert(page, room);
    FUZZ_CHECK(cut.whole == (full.size() <= room));
    FUZZ_CHECK(cut.text == full.substr(0, WholeCharactersWithin(full, room)));
}

// The page's bytes followed by 'z' in its UTF-16 byte order, or "" when it is not UTF-16 with a
// whole number of code units.
std::string WithUtf16Z(std::string_view page)
{
    if (page.size() < 2 || page.size() % 2 != 0)
        return std::string();
    const std::string bom(page.substr(0, 2));
    if (bom == "\xFF\xFE")
        return std::string(page) + std::string("z\0", 2);
    if (bom == "\xFE\xFF")
        return std::string(page) + std::string("\0z", 2);
    return std::string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view page = BytesOf(data, size);
    const Converted full = Convert(page, AmpleRoom(page));
    FUZZ_CHECK(full.whole);
    FUZZ_CHECK(IsValidUtf8(full.text));
    FUZZ_CHECK(Convert(page, AmpleRoom(page)).text == full.text);

    CheckCut(page, full.text, full.text.size() * (1 + size % 7) / 8);

    const std::string longer = WithUtf16Z(page);
    if (!longer.empty())
        FUZZ_CHECK(Convert(longer, AmpleRoom(longer)).text == full.text + "z");
    return 0;
}
