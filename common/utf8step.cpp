/*
 * Classifies one UTF-8 sequence by its lead byte, then checks each following byte against a range.
 * Only the second byte's range is narrowed, for the leads whose sequences could be overlong,
 * surrogates or past U+10FFFF.
 */
#include "common/utf8step.h"

Utf8Step NextUtf8Step(const unsigned char* text, std::size_t left)
{
    const unsigned char lead = text[0];
    if (lead < 0x80)
        return {1, true};
    std::size_t following = 0;
    // The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return {1, false};
    }
    for (std::size_t length = 1; length <= following; ++length) {
        // A missing or out-of-range byte ends the sequence just before it: E0 A0 41 gives length
        // 2, invalid.
        if (length == left || text[length] < low || text[length] > high)
            return {length, false};
        low = 0x80;
        high = 0xBF;
    }
    return {following + 1, true};
}
