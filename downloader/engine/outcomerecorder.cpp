#include "downloader/engine/outcomerecorder.h"

#include "downloader/engine/crawlmonitor.h"
#include "downloader/engine/crawlobserver.h"
#include "downloader/store/dbaccessor.h"

CrawlObserver::~CrawlObserver() = default;

void CrawlObserver::OnUrlOutcome(const UrlOutcome&) {}

OutcomeRecorder::OutcomeRecorder(DbAccessor* db, CrawlMonitor* monitor, CrawlObserver* observer)
    : m_db(db), m_monitor(monitor), m_observer(observer)
{
}

void OutcomeRecorder::Record(const UrlOutcome& outcome)
{
    if (m_db == nullptr)
        return;
    if (!m_db->record_outcome(outcome)) {
        StoreFailed();
        return;
    }
    if (m_observer != nullptr)
        m_observer->OnUrlOutcome(outcome);
}

void OutcomeRecorder::RecordNew(std::vector<UrlOutcome>* outcomes)
{
    if (m_db == nullptr || outcomes->empty())
        return;
    if (!m_db->record_new_outcomes(outcomes)) {
        StoreFailed();
        return;
    }
    if (m_observer == nullptr)
        return;
    for (const UrlOutcome& outcome : *outcomes)
        m_observer->OnUrlOutcome(outcome);
}

void OutcomeRecorder::StoreFailed()
{
    if (m_monitor != nullptr)
        m_monitor->Fail(m_db->ErrorText());
}
