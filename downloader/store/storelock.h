#pragma once

#include <string>

// An advisory lock (fcntl F_SETLK) on a file, held for the object's life, that keeps two
// processes from crawling with the same store. Locks of one process never conflict with each
// other, and closing any descriptor of a locked file drops all of the process's locks on it, so
// the objects of one process share one descriptor per file. Not thread-safe: the store calls
// it under its class lock.
class StoreLock
{
public:
    enum class Result { Held, HeldElsewhere, Failed };

    explicit StoreLock(const std::string& path);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    Result State() const { return m_result; }
    int Error() const { return m_errno; } // errno when Failed

private:
    std::string m_key; // absolute path of the locked file
    Result m_result = Result::Failed;
    int m_errno = 0;
};
