// The yardstick of the real-tree benchmark: the least a crawler of the same URLs has to do.
// It asks for the header of every URL of one list, then for the body of every URL of another,
// each list spread over THREADS threads that each keep one connection, and throws the bodies
// away. It reads no page and writes no file, so a crawl's time over its time is what finding,
// judging and saving the URLs costs.
//
//   limit THREADS HEAD-LIST GET-LIST     (files with one absolute URL a line)
//
// Prints the answers counted by status and the body bytes received; exits 1 when a request
// could not be made at all.
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Tally
{
    std::mutex mutex;
    std::map<long, long> statuses;
    long failures = 0;
    long long bodyBytes = 0;
};

std::vector<std::string> ReadLines(const char* path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::size_t CountBody(char*, std::size_t size, std::size_t count, void* bytes)
{
    *static_cast<long long*>(bytes) += static_cast<long long>(size * count);
    return size * count;
}

// One thread's share: the next URL not yet taken, until none is left, over one handle.
void Fetch(const std::vector<std::string>& urls, bool headOnly, std::atomic<std::size_t>* next,
           Tally* tally)
{
    CURL* curl = curl_easy_init();
    long long bytes = 0;
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, headOnly ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CountBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
    std::map<long, long> statuses;
    long failures = 0;
    for (std::size_t i; (i = next->fetch_add(1)) < urls.size();) {
        curl_easy_setopt(curl, CURLOPT_URL, urls[i].c_str());
        if (curl_easy_perform(curl) != CURLE_OK) {
            ++failures;
            continue;
        }
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        ++statuses[status];
    }
    curl_easy_cleanup(curl);
    const std::lock_guard<std::mutex> lock(tally->mutex);
    for (const auto& [status, count] : statuses)
        tally->statuses[status] += count;
    tally->failures += failures;
    tally->bodyBytes += bytes;
}

void FetchAll(const std::vector<std::string>& urls, bool headOnly, int threads, Tally* tally)
{
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(Fetch, std::cref(urls), headOnly, &next, tally);
    for (std::thread& worker : workers)
        worker.join();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: limit THREADS HEAD-LIST GET-LIST\n");
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const std::vector<std::string> heads = ReadLines(argv[2]);
    const std::vector<std::string> gets = ReadLines(argv[3]);
    curl_global_init(CURL_GLOBAL_ALL);
    Tally tally;
    FetchAll(heads, true, threads, &tally);
    FetchAll(gets, false, threads, &tally);
    curl_global_cleanup();
    std::printf("HEAD %zu, GET %zu, body bytes %lld, failed %ld; statuses:", heads.size(),
                gets.size(), tally.bodyBytes, tally.failures);
    for (const auto& [status, count] : tally.statuses)
        std::printf(" %ld x%ld", status, count);
    std::printf("\n");
    return tally.failures == 0 ? 0 : 1;
}
