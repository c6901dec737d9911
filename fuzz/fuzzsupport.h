#pragma once

// What every fuzz target shares: a check that stops the run when a unit breaks a promise (the
// fuzzer then keeps the input as a crash, the corpus replay fails), and the ways a target reads
// the fuzzer's bytes.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

[[noreturn]] void FuzzFail(const char* promise, const char* file, int line);

#define FUZZ_CHECK(promise)                                                                        \
    do {                                                                                           \
        if (!(promise))                                                                            \
            FuzzFail(#promise, __FILE__, __LINE__);                                                \
    } while (0)

// Strict UTF-8: no overlong form, no surrogate, nothing past U+10FFFF, no cut sequence.
bool IsValidUtf8(std::string_view bytes);

// Whether every character of the text is a Unicode scalar value, so that it has a UTF-8 form.
bool IsValidText(const wxString& text);

// The text of the bytes: UTF-8 when they are valid UTF-8, else one character a byte (Latin-1),
// so that every input reaches the unit as some text.
wxString TextOf(std::string_view bytes);

// The first `count - 1` lines of the bytes (without their "\n"), then the rest as the last part;
// missing parts are empty.
std::vector<std::string_view> SplitParts(std::string_view bytes, std::size_t count);

inline std::string_view BytesOf(const std::uint8_t* data, std::size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The components of a "/"-separated path, each cut at its first NUL as the file system reads it.
std::vector<std::string> PathComponents(std::string_view path);
