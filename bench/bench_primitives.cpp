// The per-URL building blocks of a crawl: mapping a URL to its local path, resolving a link, the
// store's batch insert, an outcome's row and its report line. A batch insert should cost
// O(batch), whatever the crawl has seen.
//
//   bench_primitives [--benchmark_filter=Insert]
#include "downloader/cli/reportfile.h"
#include "downloader/store/dbaccessor.h"
#include "downloader/util/pathutil.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

void BM_URL2Path(benchmark::State& state)
{
    const wxString url = "http://site.test/gallery/2009/summer trip/img_0001.jpg?size=large&s=1";
    const int levels = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(PathUtil::URL2Path(url, levels));
}
BENCHMARK(BM_URL2Path)->Arg(-1)->Arg(2);

void BM_GetAbsolutePath(benchmark::State& state)
{
    const wxString base = "http://site.test/gallery/2009/index.html?page=3";
    const wxString links[] = {"img/a.jpg", "/top.html", "../../b.jpg", "http://other.test/c.jpg",
                              "./d.html"};
    for (auto _ : state) {
        for (const wxString& link : links)
            benchmark::DoNotOptimize(PathUtil::GetAbsolutePath(base, link));
    }
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_GetAbsolutePath);

constexpr int kBatch = 10000;

wxArrayString Batch(int first)
{
    wxArrayString urls;
    for (int i = first; i < first + kBatch; ++i)
        urls.Add(wxString::Format("http://site.test/gallery/page%07d/img.jpg", i));
    return urls;
}

// A store in a fresh working directory that has already taken `seen` URLs.
class StoreFixture
{
public:
    explicit StoreFixture(int seen)
    {
        char dir[] = "/tmp/tarvine-bench-XXXXXX";
        m_dir = mkdtemp(dir) != nullptr ? dir : "";
        if (m_dir.empty() || chdir(m_dir.c_str()) != 0)
            return;
        m_db = new DbAccessor;
        for (int first = 0; first < seen; first += kBatch) {
            const wxArrayString urls = Batch(first);
            m_db->insert_table_urls("http://site.test/", 1, &urls);
        }
    }
    ~StoreFixture()
    {
        delete m_db;
        if (!m_dir.empty() && chdir("/") == 0)
            std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    DbAccessor* Store() const { return m_db; }

private:
    std::string m_dir;
    DbAccessor* m_db = nullptr;
};

// Each iteration inserts 10,000 URLs the crawl has not seen.
void BM_InsertNewBatch(benchmark::State& state)
{
    const int seen = static_cast<int>(state.range(0));
    StoreFixture fixture(seen);
    if (fixture.Store() == nullptr || !fixture.Store()->IsReady()) {
        state.SkipWithError("store not ready");
        return;
    }
    int next = seen;
    for (auto _ : state) {
        state.PauseTiming();
        const wxArrayString urls = Batch(next);
        next += kBatch;
        state.ResumeTiming();
        fixture.Store()->insert_table_urls("http://site.test/", 2, &urls);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_InsertNewBatch)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each iteration offers 10,000 URLs the crawl has already seen: no row is written.
void BM_InsertSeenBatch(benchmark::State& state)
{
    const int seen = static_cast<int>(state.range(0));
    StoreFixture fixture(seen);
    if (fixture.Store() == nullptr || !fixture.Store()->IsReady()) {
        state.SkipWithError("store not ready");
        return;
    }
    const wxArrayString urls = Batch(seen / 2);
    for (auto _ : state)
        fixture.Store()->insert_table_urls("http://site.test/", 2, &urls);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_InsertSeenBatch)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each iteration records the outcomes of 10,000 URLs the crawl took, as the page workers do:
// one call a URL, the store's transactions committed every 250 ms as in a crawl. The store
// holds 40,000 URLs first, as on the large bench site.
void BM_RecordOutcomes(benchmark::State& state)
{
    StoreFixture fixture(40000);
    if (fixture.Store() == nullptr || !fixture.Store()->IsReady()) {
        state.SkipWithError("store not ready");
        return;
    }
    fixture.Store()->SetCommitDelay(250);
    UrlOutcome outcome;
    outcome.parent = "http://site.test/gallery/index.html";
    outcome.level = 2;
    outcome.kind = UrlOutcome::Kind::Saved;
    outcome.contentType = "image/jpeg";
    outcome.httpStatus = 200;
    outcome.bytes = 2000;
    int next = 0;
    for (auto _ : state) {
        for (int i = next; i < next + kBatch; ++i) {
            // Out of order, as a crawl meets its URLs: no index tree is filled from one end.
            const std::string name =
                "page" + std::to_string(static_cast<std::uint32_t>(i) * 2654435761u) + "/img.jpg";
            outcome.url = "http://site.test/gallery/" + name;
            outcome.path = "/home/user/save/site.test/gallery/" + name;
            fixture.Store()->record_outcome(outcome);
        }
        next += kBatch;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_RecordOutcomes)->Unit(benchmark::kMillisecond)->Iterations(6);

// The report lines of a saved content and of a link left out, as long as the large bench site's.
void BM_ReportLines(benchmark::State& state)
{
    UrlOutcome saved;
    saved.url = "http://127.0.0.1:18531/site/n1/n6/n19/n58/n175/n527/n1584/n4753/img14262.jpg";
    saved.parent = "http://127.0.0.1:18531/site/n1/n6/n19/n58/n175/n527/n1584/n4753/index.html";
    saved.level = 9;
    saved.kind = UrlOutcome::Kind::Saved;
    saved.httpStatus = 200;
    saved.contentType = "image/jpeg";
    saved.path = "/home/user/save/127.0.0.1%3A18531/site/n1/n6/n19/n58/n175/n527/img14262.jpg";
    saved.bytes = 2188;
    UrlOutcome leftOut;
    leftOut.url = saved.url + "#large";
    leftOut.parent = saved.parent;
    leftOut.level = 9;
    leftOut.kind = UrlOutcome::Kind::Skipped;
    leftOut.reason = "fragment";
    std::string lines;
    for (auto _ : state) {
        lines.clear();
        AppendOutcomeJsonLine(saved, &lines);
        AppendOutcomeJsonLine(leftOut, &lines);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_ReportLines);

} // namespace
