#include "downloader/engine/outcomerecorder.h"

#include "downloader/engine/crawlmonitor.h"
#include "downloader/store/dbaccessor.h"

OutcomeRecorder::OutcomeRecorder(DbAccessor* db, CrawlMonitor* monitor)
    : m_db(db), m_monitor(monitor)
{
}

void OutcomeRecorder::Record(const UrlOutcome& outcome)
{
    if (m_db == nullptr)
        return;
    if (!m_db->record_outcome(outcome))
        StoreFailed();
}

void OutcomeRecorder::RecordLeftOut(const std::string& parent, int level,
                                    const std::vector<LeftOutUrl>& links)
{
    if (m_db != nullptr && !links.empty() && !m_db->record_left_out(parent, level, links))
        StoreFailed();
}

void OutcomeRecorder::StoreFailed()
{
    if (m_monitor != nullptr)
        m_monitor->Fail(m_db->ErrorText());
}
