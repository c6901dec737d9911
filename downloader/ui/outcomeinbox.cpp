#include "downloader/ui/outcomeinbox.h"

#include <utility>

void OutcomeInbox::Put(const UrlOutcome& outcome)
{
    OutcomeLog::Row row = OutcomeLog::Row::From(outcome);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rows.push_back(std::move(row));
}

std::vector<OutcomeLog::Row> OutcomeInbox::TakeAll()
{
    std::vector<OutcomeLog::Row> taken;
    std::lock_guard<std::mutex> lock(m_mutex);
    taken.swap(m_rows);
    return taken;
}
