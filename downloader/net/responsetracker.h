#pragma once

#include "downloader/net/fetcherror.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// What one request learns while libcurl runs it, through the header and write callbacks it
// installs on the handle: the status line and the Content-Length values of the latest answer
// (each redirect's answer replaces the one before), and the body bytes, which it hands on to a
// string or a file within a bound. A body is taken only from a 200 answer with one declared
// length; anything else stops the transfer at its first body byte, before a byte is kept.
// Outcome names the first reason the request failed. One tracker serves one request on one
// thread.
class ResponseTracker
{
public:
    // Installs the header callback and an error buffer on `curl`, which must not run after
    // the tracker is gone.
    explicit ResponseTracker(CURL* curl);
    ResponseTracker(const ResponseTracker&) = delete;
    ResponseTracker& operator=(const ResponseTracker&) = delete;

    // For a body request, before the transfer: installs the write callback.
    void ReceiveBody();
    // Where the body goes: set before the transfer, or by the judge of DecideAtHeaders.
    void SendBodyTo(std::string* body);
    void SendBodyTo(std::FILE* file);
    // `judge` runs once the headers of a final 200 answer are in, before any of its body
    // (ContentType and DeclaredLength are then the answer's); a failure it returns stops the
    // transfer there and becomes the Outcome. It may call SendBodyTo and Bound.
    void DecideAtHeaders(std::function<FetchError()> judge);
    std::string ContentType() const { return m_contentType; }
    std::int64_t DeclaredLength() const; // -1: none, or not a number
    // More than maxBytes body bytes, declared or arrived, stop the transfer as TooLarge (-1: no
    // bound). expectedBytes >= 0 is the length announced earlier for the URL (by the header
    // request): fewer bytes are Incomplete, more TooLarge; it does not hold when redirects led
    // the request to another URL.
    void Bound(std::int64_t maxBytes, std::int64_t expectedBytes);

    // After curl_easy_perform returned `code`: why the request failed (kind None on success).
    FetchError Outcome(CURLcode code) const;

    std::int64_t BytesReceived() const { return m_received; }

private:
    // The most a body in memory reserves ahead of its bytes, whatever its answer declares.
    static constexpr std::int64_t kMaxBodyReserve = std::int64_t{8} << 20;

    static std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBodyBytes(char* data, std::size_t size, std::size_t count, void* self);
    bool TakeHeaderLine(std::string_view line);
    void TakeLengths(std::string_view values);
    bool HeadersEnded();
    void UpdateLimit();
    bool TakeBody(const char* data, std::size_t size);
    bool AnswerFitForBody();
    void ReserveForBody();
    bool Keep(const char* data, std::size_t size);
    bool Redirected() const;
    long Status() const;
    FetchError StatusError() const;

    CURL* m_curl;
    std::string* m_string = nullptr;
    std::FILE* m_file = nullptr;
    std::int64_t m_maxBytes = -1;
    std::int64_t m_expected = -1;
    std::int64_t m_limit = -1; // the lower of the two that hold
    std::int64_t m_received = 0;
    bool m_checkedAnswer = false;

    std::string m_statusLine;     // of the latest answer, without its line end
    std::string m_lengthSeen;     // the latest answer's first declared length
    bool m_lengthsDiffer = false; // the latest answer declared two different lengths
    std::string m_contentType;    // the latest answer's
    std::string m_retryAfter;     // the latest answer's
    std::function<FetchError()> m_judge;

    FetchError m_stop; // why a callback stopped the transfer
    char m_curlError[CURL_ERROR_SIZE] = {};
};

// The reason for a failed creation, write or close of a body file, from its errno: "doing"
// says which ("cannot write the body").
FetchError FileWriteError(int error, const char* doing);
