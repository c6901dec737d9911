/*
 * Starts the tarvine-crawl executable with posix_spawn in the current directory, with its standard
 * output going to cli.out and its standard error to cli.err there, and lets a test wait for it
 * within a bound, signal it, or read those two files. A CrawlProcess owns its child. Wait and Kill
 * set the stored pid to -1 once the child is reaped, so it is never waited for twice. The
 * destructor kills a child that still runs. RunToEnd starts the program and waits for it in one
 * call.
 */
#pragma once

// tarvine-crawl itself, run by the end-to-end tests in a working directory of theirs.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "downloader/engine/crawlharness.h"

// posix_spawn is handed this environment, so the crawler sees the same variables as the test.
extern char** environ;

namespace crawltest {

// tarvine-crawl running in the working directory, its output going to files there.
class CrawlProcess
{
public:
    explicit CrawlProcess(const std::vector<std::string>& args)
    {
        // The executable's path is both argv[0] and the path that posix_spawn starts.
        std::vector<std::string> argv = {TARVINE_CRAWL_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        // The pointers point into argv's own strings, which stay alive and unmoved until
        // posix_spawn has returned.
        for (std::string& arg : argv)
            pointers.push_back(&arg[0]);
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "cli.out", O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, "cli.err", O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // If the spawn fails, m_pid stays at -1, so Wait skips its loop, Kill does nothing, and
        // Wait returns -1.
        if (posix_spawn(&m_pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    pid_t Pid() const { return m_pid; }

    // The exit status, or -1 when the program did not end within the bound (it is killed).
    int Wait()
    {
        // 9000 polls 10 ms apart bound the wait at about 90 seconds.
        for (int i = 0; i < 9000 && m_pid > 0; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                // A child ended by a signal is reported as 128 plus the signal, so a SIGKILL reads
                // as 128 + SIGKILL, as the resume tests expect.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Kill();
        return -1;
    }

    void Signal(int signal) { kill(m_pid, signal); }
    ~CrawlProcess() { Kill(); }

    static std::string Out() { return crawltest::ReadFile("cli.out"); }
    static std::string Err() { return crawltest::ReadFile("cli.err"); }

private:
    void Kill()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            // Waiting after SIGKILL reaps the child, so a killed crawler does not linger as a
            // zombie.
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    pid_t m_pid = -1;
};

inline int RunToEnd(const std::vector<std::string>& args)
{
    return CrawlProcess(args).Wait();
}

} // namespace crawltest
