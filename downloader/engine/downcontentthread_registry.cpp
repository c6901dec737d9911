#include "downloader/engine/downcontentthread.h"

// The worker registry and the class locks live for the whole process. The condition is
// defined after its mutex, which it refers to.
wxMutex DownContentThread::s_mutexThreadCounter;
wxMutex DownContentThread::s_mutexNkf;
int DownContentThread::s_thread_count = 0;
wxCondition DownContentThread::s_countChanged(DownContentThread::s_mutexThreadCounter);

int DownContentThread::GetCount()
{
    wxMutexLocker lock(s_mutexThreadCounter);
    return s_thread_count;
}

void DownContentThread::WaitUntilCountBelow(int limit)
{
    wxMutexLocker lock(s_mutexThreadCounter);
    while (s_thread_count >= limit)
        s_countChanged.Wait();
}
