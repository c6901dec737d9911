#include "downloader/engine/downcontentthread.h"

// The worker registry and the class locks live for the whole process.
wxMutex DownContentThread::s_mutexThreadCounter;
wxMutex DownContentThread::s_mutexFileCopy;
wxMutex DownContentThread::s_mutexNkf;
int DownContentThread::s_thread_count = 0;

int DownContentThread::GetCount()
{
    wxMutexLocker lock(s_mutexThreadCounter);
    return s_thread_count;
}
