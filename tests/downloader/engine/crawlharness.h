#pragma once

// Helpers for tests that run whole crawls: a fresh working folder per test, an event log, a
// crawl run that is waited for with a bound, the saved tree and the store's rows as data.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/event.h>

#include "downloader/engine/crawl.h"
#include "downloader/engine/crawlevents.h"
#include "downloader/engine/downcontentthread.h"
#include "downloader/engine/downloadthreadparam.h"
#include "downloader/net/downloader.h"
#include "support/storerows.h"
#include "support/tempfolder.h"

namespace crawltest {

// libcurl is set up once per test program, as a front end does at start-up.
class CurlEnvironment : public testing::Environment
{
public:
    void SetUp() override { Downloader::GlobalInit(); }
    void TearDown() override { Downloader::GlobalCleanup(); }
};
inline testing::Environment* const kCurlEnvironment =
    testing::AddGlobalTestEnvironment(new CurlEnvironment);

inline void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder that is the working directory for the life of the object (the store
// "tarvine.tvn" lands there), with an empty save folder "save" inside.
class WorkDir
{
public:
    WorkDir()
    {
        char cwd[4096];
        m_previous = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
        if (m_folder.Path().empty() || chdir(m_folder.Path().c_str()) != 0)
            ADD_FAILURE() << "no working folder";
        mkdir(SaveDir().c_str(), 0777);
    }
    ~WorkDir()
    {
        if (chdir(m_previous.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_previous;
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::string& Path() const { return m_folder.Path(); }
    std::string SaveDir() const { return m_folder / "save"; }

private:
    std::string m_previous;
    testsupport::TempFolder m_folder{"tarvine-crawl-test"}; // removed after the way back
};

// Every regular file below `root`, hidden ones included, by path relative to root, with its
// content. Folders appear only through their files.
inline void ReadTreeInto(const std::string& root, const std::string& relativeDir,
                         std::map<std::string, std::string>* files)
{
    DIR* dir = opendir((root + "/" + relativeDir).c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string relative = relativeDir.empty() ? name : relativeDir + "/" + name;
        struct stat info;
        if (lstat((root + "/" + relative).c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            ReadTreeInto(root, relative, files);
        else
            (*files)[relative] = ReadFile(root + "/" + relative);
    }
    closedir(dir);
}

inline std::map<std::string, std::string> ReadTree(const std::string& root)
{
    std::map<std::string, std::string> files;
    ReadTreeInto(root, std::string(), &files);
    return files;
}

// The rows of "tarvine.tvn" in the working directory, by URL.
inline std::map<std::string, StoreRow> ReadStore()
{
    std::map<std::string, StoreRow> rows;
    for (StoreRow& row : ReadStoreRows())
        rows[row.current_url] = row;
    return rows;
}

// Records the engine's events in the order they were queued.
class EventLog : public wxEvtHandler
{
public:
    struct Entry
    {
        int id;
        std::string text;
    };

    void QueueEvent(wxEvent* event) override
    {
        const auto* progress = static_cast<wxThreadEvent*>(event);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_entries.push_back({progress->GetId(), std::string(progress->GetString().utf8_str())});
        }
        delete event;
    }

    std::vector<Entry> Entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    std::vector<std::string> Texts(int id) const
    {
        std::vector<std::string> texts;
        for (const Entry& entry : Entries()) {
            if (entry.id == id)
                texts.push_back(entry.text);
        }
        return texts;
    }
    int Count(int id) const { return static_cast<int>(Texts(id).size()); }

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// How long a test waits for a crawl before it fails (no crawl in these tests comes near).
constexpr std::chrono::seconds kCrawlBound{90};

// A job with the defaults the front ends use, saving under `saveDir`.
inline downloadThreadParam Job(const std::string& topPageURL, const std::string& saveDir)
{
    downloadThreadParam job;
    job.topPageURL = wxString::FromUTF8(topPageURL.c_str());
    job.rootDir = wxString::FromUTF8(saveDir.c_str());
    job.ext = wxS("jpg, mpg, wmv, flv, mp3, wma");
    job.stackDeeps = -1;
    job.threadCounts = 5;
    return job;
}

// Tells a waiting test that its crawl has ended.
class EndLatch : public CrawlObserver
{
public:
    void OnCrawlEnded() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
        }
        m_changed.notify_all();
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = false;
    }
    bool WaitFor(std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, bound, [this] { return m_ended; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
};

// One crawl with its event log, which outlives it.
class CrawlRun
{
public:
    // Starts the crawl; false when it could not start (the reason in Why()).
    bool Start(downloadThreadParam job)
    {
        job.evtHandler = &events;
        m_latch.Reset();
        if (crawl.Start(job, &m_latch))
            return true;
        m_why = std::string(crawl.Reason().utf8_str());
        return false;
    }

    // Waits until the crawl has ended; false after the bound, and then the crawl is stopped
    // so the test can end.
    bool WaitGone(std::chrono::seconds bound = kCrawlBound)
    {
        const bool ended = m_latch.WaitFor(bound);
        if (!ended)
            crawl.Stop();
        crawl.Wait();
        return ended;
    }

    // Start and wait: true when the crawl ran to its end.
    bool Run(const downloadThreadParam& job) { return Start(job) && WaitGone(); }

    void Stop() { crawl.Stop(); }
    bool Gone() const
    {
        return crawl.End() != CrawlEnd::Running && DownContentThread::GetCount() == 0;
    }
    CrawlCounters Counters() const { return crawl.Counters(); }
    const std::string& Why() const { return m_why; }

    EventLog events;
    Crawl crawl; // after the log, which it may still post to until it has ended

private:
    EndLatch m_latch;
    std::string m_why;
};

} // namespace crawltest
