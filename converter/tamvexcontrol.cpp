#include "converter/tamvexcontrol.h"

#include <wx/utils.h>

void TamvexControl::WaitUntilWorkerGone() const
{
    while (!m_workerGone)
        wxMilliSleep(10);
}

void TamvexControl::WaitForAnswer() const
{
    while (!m_answered && !m_stop)
        wxMilliSleep(10);
}
