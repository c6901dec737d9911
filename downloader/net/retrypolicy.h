#pragma once

#include "downloader/net/fetcherror.h"

#include <chrono>
#include <ctime>
#include <optional>
#include <string_view>

// When a failed request is worth asking again, and after how long. Pure functions.

// The longest wait a server's Retry-After may ask for; a longer one ends the retries.
constexpr long kMaxRetryAfterSeconds = 120;

// Failures that may pass: no connection, a broken or stalled transfer, a body cut short, and
// the statuses 408, 429, 500, 502, 503 and 504.
bool IsTransient(const FetchError& error);

// The wait before attempt `attempt` (2 for the first retry) when the server named none:
// base x 2^(attempt-2), times `jitter` (0.5 to 1.5), at most 60 s.
std::chrono::milliseconds BackoffWait(int attempt, std::chrono::milliseconds base, double jitter);

// The wait a Retry-After value asks for: delta-seconds or an HTTP date (then from `now`; 0 for
// a time past). -1 for anything else.
long RetryAfterSeconds(std::string_view value, std::time_t now);

// The wait before attempt `attempt` after `error`: the server's Retry-After when it gave one,
// else the backoff. None when the error is not transient or the server asks for longer than
// kMaxRetryAfterSeconds.
std::optional<std::chrono::milliseconds> RetryWait(const FetchError& error, int attempt,
                                                   std::chrono::milliseconds base, double jitter);
