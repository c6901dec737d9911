#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/thread.h>

struct downloadThreadParam;
class DbAccessor;

// A page worker: handles one URL of a crawl on a detached thread of its own, then deletes
// itself. Built and started by the crawl driver; counted in by its constructor and out by
// OnExit, after which it touches nothing shared (the job and the store may be gone).
class DownContentThread : public wxThread
{
public:
    // param and db belong to the driver and outlive every worker.
    DownContentThread(const downloadThreadParam* param, DbAccessor* db, wxString rootDir,
                      wxString url, int deeps, wxString parentURL);
    ~DownContentThread() override;

    // Live workers: built and not yet past OnExit.
    static int GetCount();

    static wxMutex s_mutexThreadCounter; // guards s_thread_count only
    static wxMutex s_mutexFileCopy;      // folder creation, copy into place, temp deletion
    static wxMutex s_mutexNkf;           // one character-code conversion at a time

protected:
    ExitCode Entry() override;
    void OnExit() override;

private:
    static int s_thread_count;
};
