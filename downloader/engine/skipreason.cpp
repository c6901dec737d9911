/*
 * Maps each SkipReason to the short word recorded for a skipped URL's outcome, one case per
 * enumerator.
 */
#include "downloader/engine/skipreason.h"

const char* SkipReasonName(SkipReason reason)
{
    switch (reason) {
    case SkipReason::Extension:
        return "extension";
    case SkipReason::TooSmall:
        return "too-small";
    case SkipReason::TooLarge:
        return "too-large";
    case SkipReason::ImageSize:
        return "image-size";
    case SkipReason::AlreadyThere:
        return "already-there";
    case SkipReason::SiteRule:
        return "site-rule";
    case SkipReason::Robots:
        return "robots";
    case SkipReason::NotHttp:
        return "not-http";
    case SkipReason::Fragment:
        return "fragment";
    case SkipReason::Duplicate:
        return "duplicate";
    }
    // Reached only for a value outside the enumerators, such as a cast integer, which gets an
    // empty name.
    return "";
}
