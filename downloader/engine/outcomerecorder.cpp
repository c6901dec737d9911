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
                                    const std::vector<LeftOutLink>& links)
{
    if (m_db == nullptr)
        return;
    const std::vector<LeftOutLink> newLinks = NotRecorded(links);
    if (newLinks.empty())
        return;
    std::vector<UrlOutcome> outcomes(newLinks.size());
    for (std::size_t i = 0; i < newLinks.size(); ++i) {
        outcomes[i].url = newLinks[i].url;
        outcomes[i].parent = parent;
        outcomes[i].level = level;
        outcomes[i].kind = UrlOutcome::Kind::Skipped;
        outcomes[i].reason = newLinks[i].reason;
    }
    // Skips those another page recorded meanwhile, or an earlier run of the crawl.
    if (!m_db->record_new_outcomes(&outcomes)) {
        StoreFailed();
        return;
    }
    NoteRecorded(newLinks);
}

std::vector<OutcomeRecorder::LeftOutLink>
OutcomeRecorder::NotRecorded(const std::vector<LeftOutLink>& links)
{
    std::vector<LeftOutLink> unknown;
    const std::lock_guard<std::mutex> lock(m_recordedMutex);
    for (const LeftOutLink& link : links) {
        if (!m_recorded.Contains(link.url))
            unknown.push_back(link);
    }
    return unknown;
}

void OutcomeRecorder::NoteRecorded(const std::vector<LeftOutLink>& links)
{
    const std::lock_guard<std::mutex> lock(m_recordedMutex);
    for (const LeftOutLink& link : links) {
        if (m_recorded.Size() >= kRecordedCapacity)
            return;
        m_recorded.Insert(link.url);
    }
}

void OutcomeRecorder::StoreFailed()
{
    if (m_monitor != nullptr)
        m_monitor->Fail(m_db->ErrorText());
}
