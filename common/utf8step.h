#pragma once

#include <cstddef>

// The UTF-8 sequence at the start of `text` (`left` bytes, at least one): its length and
// whether it is valid. Overlong forms, surrogates and values past U+10FFFF are not. An invalid
// one's length is that of its longest start that could still have begun a valid sequence (a
// lone byte at least): one U+FFFD stands for it where text is mended.
struct Utf8Step
{
    std::size_t length;
    bool valid;
};

Utf8Step NextUtf8Step(const unsigned char* text, std::size_t left);
