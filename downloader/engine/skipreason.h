#pragma once

// Why a URL was not fetched or not kept. Its name is the word its outcome records (the store,
// the report and the window show it), beside FetchError::Name for failures.
enum class SkipReason {
    Extension,    // a content whose extension is not listed
    TooSmall,     // below the lower size bound
    TooLarge,     // above the upper size bound
    ImageSize,    // a picture smaller than the least picture size
    AlreadyThere, // its file is at its place already
    SiteRule,     // the permit, prohibit or same-site rule
    Robots,       // the host's robots.txt forbids it
    NotHttp,      // a link or a redirect of another scheme
    Fragment,     // a link with a fragment
    Duplicate,    // its bytes were saved already
};

constexpr int kSkipReasons = static_cast<int>(SkipReason::Duplicate) + 1;

// "extension", "too-small", "too-large", "image-size", "already-there", "site-rule", "robots",
// "not-http", "fragment", "duplicate".
const char* SkipReasonName(SkipReason reason);
