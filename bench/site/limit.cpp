// The yardstick of the real-tree benchmark: the least a crawler of the same URLs has to do.
// It asks for the header of every URL of one list, then for the body of every URL of another,
// each list spread over THREADS threads that each keep one connection, and throws the bodies
// away. It reads no page and writes no file, so a crawl's time over its time is what finding,
// judging and saving the URLs costs. Given SAVE-DIR, it also saves each body that is not an
// HTML page the way a crawl puts a content in place (a side file renamed into the folder tree
// of host and path, the folders made as needed): the least a crawl that saves has to do.
//
//   limit THREADS HEAD-LIST GET-LIST [SAVE-DIR]     (files with one absolute URL a line)
//
// A line may start with a level ("2 http://..."): the URLs are then asked for level by level,
// the headers and bodies of one level before those of the next, as a crawl that finds them
// level by level at best could.
//
// Prints the answers counted by status and the body bytes received; exits 1 when a request
// could not be made at all.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

struct Body
{
    long long bytes = 0;
    std::string kept; // the body itself, when it is to be saved
    bool keep = false;
};

std::size_t TakeBody(char* data, std::size_t size, std::size_t count, void* out)
{
    Body* body = static_cast<Body*>(out);
    body->bytes += static_cast<long long>(size * count);
    if (body->keep)
        body->kept.append(data, size * count);
    return size * count;
}

// SAVE-DIR/127.0.0.1%3A18432/path/of/url, as the crawl names a saved content.
std::string SavePath(const std::string& saveDir, const std::string& url)
{
    std::string rest = url.substr(url.find("://") + 3);
    const std::string::size_type colon = rest.find(':');
    if (colon != std::string::npos && colon < rest.find('/'))
        rest.replace(colon, 1, "%3A");
    return saveDir + "/" + rest;
}

bool MakeFolders(const std::string& folder)
{
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0 || ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST)
        return true;
    const std::string::size_type slash = folder.rfind('/');
    return errno == ENOENT && slash != std::string::npos && slash > 0 &&
           MakeFolders(folder.substr(0, slash)) &&
           (::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST);
}

bool Save(const std::string& body, const std::string& side, const std::string& path)
{
    const int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, body.data(), body.size()) == ssize_t(body.size());
    return ::close(fd) == 0 && written && MakeFolders(path.substr(0, path.rfind('/'))) &&
           ::rename(side.c_str(), path.c_str()) == 0;
}

// One thread's share: the next URL not yet taken, until none is left, over one handle.
void Fetch(const std::vector<std::string>& urls, bool headOnly, const std::string& saveDir,
           std::atomic<std::size_t>* next, Tally* tally)
{
    static std::atomic<int> s_threads{0};
    const std::string side = saveDir + "/.side-" + std::to_string(s_threads++);
    CURL* curl = curl_easy_init();
    Body body;
    body.keep = !saveDir.empty();
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, headOnly ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, TakeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    std::map<long, long> statuses;
    long failures = 0;
    for (std::size_t i; (i = next->fetch_add(1)) < urls.size();) {
        curl_easy_setopt(curl, CURLOPT_URL, urls[i].c_str());
        body.kept.clear();
        if (curl_easy_perform(curl) != CURLE_OK) {
            ++failures;
            continue;
        }
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        ++statuses[status];
        const char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        const bool page = type != nullptr && std::strncmp(type, "text/html", 9) == 0;
        if (body.keep && !headOnly && status == 200 && !page &&
            !Save(body.kept, side, SavePath(saveDir, urls[i])))
            ++failures;
    }
    curl_easy_cleanup(curl);
    const std::lock_guard<std::mutex> lock(tally->mutex);
    for (const auto& [status, count] : statuses)
        tally->statuses[status] += count;
    tally->failures += failures;
    tally->bodyBytes += body.bytes;
}

// The URLs of each level, in the order of the lines; a line without a level is of level 0.
std::map<int, std::vector<std::string>> ByLevel(const std::vector<std::string>& lines)
{
    std::map<int, std::vector<std::string>> levels;
    for (const std::string& line : lines) {
        const std::string::size_type space = line.find(' ');
        const bool leveled = space != std::string::npos && space > 0 &&
                             line.find_first_not_of("0123456789") == space;
        if (leveled)
            levels[std::atoi(line.c_str())].push_back(line.substr(space + 1));
        else
            levels[0].push_back(line);
    }
    return levels;
}

void FetchAll(const std::vector<std::string>& urls, bool headOnly, const std::string& saveDir,
              int threads, Tally* tally)
{
    if (urls.empty())
        return; // a level with nothing of this kind
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(Fetch, std::cref(urls), headOnly, std::cref(saveDir), &next, tally);
    for (std::thread& worker : workers)
        worker.join();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: limit THREADS HEAD-LIST GET-LIST [SAVE-DIR]\n");
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    std::map<int, std::vector<std::string>> heads = ByLevel(ReadLines(argv[2]));
    std::map<int, std::vector<std::string>> gets = ByLevel(ReadLines(argv[3]));
    const std::string saveDir = argc == 5 ? argv[4] : "";
    if (!saveDir.empty() && !MakeFolders(saveDir)) {
        std::perror(argv[4]);
        return 1;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    Tally tally;
    std::size_t headCount = 0;
    std::size_t getCount = 0;
    for (int level = 0; !heads.empty() || !gets.empty(); ++level) {
        FetchAll(heads[level], true, saveDir, threads, &tally);
        FetchAll(gets[level], false, saveDir, threads, &tally);
        headCount += heads[level].size();
        getCount += gets[level].size();
        heads.erase(level);
        gets.erase(level);
    }
    curl_global_cleanup();
    std::printf("HEAD %zu, GET %zu, body bytes %lld, failed %ld; statuses:", headCount, getCount,
                tally.bodyBytes, tally.failures);
    for (const auto& [status, count] : tally.statuses)
        std::printf(" %ld x%ld", status, count);
    std::printf("\n");
    return tally.failures == 0 ? 0 : 1;
}
