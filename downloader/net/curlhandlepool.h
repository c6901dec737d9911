#pragma once

#include <curl/curl.h>

// Idle libcurl easy handles kept between requests, so that a later request to the same server
// reuses the open connection. A handle is used by one thread at a time: Take hands it out
// reset to the defaults, Give takes it back. Thread-safe.
class CurlHandlePool
{
public:
    static CURL* Take(); // null when no handle can be made
    static void Give(CURL* handle);
    static void Clear(); // frees every idle handle; GlobalCleanup calls it
};

// Takes a handle for the life of the object and gives it back.
class PooledCurlHandle
{
public:
    PooledCurlHandle() : m_handle(CurlHandlePool::Take()) {}
    ~PooledCurlHandle()
    {
        if (m_handle != nullptr)
            CurlHandlePool::Give(m_handle);
    }
    PooledCurlHandle(const PooledCurlHandle&) = delete;
    PooledCurlHandle& operator=(const PooledCurlHandle&) = delete;

    CURL* get() const { return m_handle; }

private:
    CURL* m_handle;
};
