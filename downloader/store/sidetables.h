#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class StoreFile;

// A crawl's settings as the store keeps them: name and value, in the order written.
using StoredSettings = std::vector<std::pair<std::string, std::string>>;

// The bytes of a content transfer cut short, kept for the next attempt of its URL.
struct StoredPart
{
    std::string file;         // UTF-8
    std::string validator;    // what the bytes' answer carried, for If-Range
    std::int64_t length = -1; // the whole content's declared length; -1: none
};

// The store's tables beside the URLs and their outcomes: the crawl's settings (`job`), the
// digest of each content saved while duplicates are looked for and where it went (`digests`),
// and the bytes of transfers cut short (`parts`). Failures make the store unusable
// (StoreFile::OperationFailed) and return the failure value. Not thread-safe: called under the
// store's lock, but for PartsKept(). The file must outlive it.
class SideTables
{
public:
    explicit SideTables(StoreFile& file) : m_file(file) {}
    SideTables(const SideTables&) = delete;
    SideTables& operator=(const SideTables&) = delete;

    // For a crawl carried on: whether parts are kept. False when the file cannot be read.
    bool LoadPartsKept();

    // The settings replace those stored, in the operation's transaction.
    bool WriteSettings(const StoredSettings& settings);
    bool ReadSettings(StoredSettings* settings);

    std::string PathOfDigest(const std::string& digest); // empty when none
    bool RecordDigest(const std::string& digest, const std::string& path);

    // Lock-free: whether the table `parts` has a row, or had one in this crawl. Most crawls
    // keep no part, and their workers need not wait for the store to learn it.
    bool PartsKept() const { return m_partsKept; }
    bool KeptPart(const std::string& url, StoredPart* part); // false when none is kept
    bool RecordPart(const std::string& url, const StoredPart& part);
    bool ForgetPart(const std::string& url);

private:
    StoreFile& m_file;
    std::atomic<bool> m_partsKept{false};
};
