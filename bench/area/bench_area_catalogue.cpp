// The catalogue screens search on every keystroke, over every city of every country; the area file is
// read and indexed at each start and after each refresh.
#include "model/area_catalogue.h"
#include "store/data_files.h"
#include "tests/support/generated_area.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <optional>

#include <benchmark/benchmark.h>

namespace {

// Swallows every Qt message, so catalogue logging stays out of the timings and out of the output.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

// 210 countries x 30 states x 25 cities = 157 500 cities; 40 ISPs and 400 postal codes per country.
const GeneratedAreaShape kShape { 210, 30, 25, 40, 400, 20240611 };

const GeneratedArea &area()
{
    // As a function-local static, the area is generated once, on first use, and shared by every
    // benchmark in the run.
    static const GeneratedArea generated = generateArea(kShape);
    return generated;
}

const QString &scrambledAreaFile()
{
    // The directory is static too, so the written file lasts until the process exits; the lambda
    // writes it once, in compact form, on the first call.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath("areaList.json");
        store::writeDataFile(file, QJsonDocument(area().countries).toJson(QJsonDocument::Compact));
        return file;
    }();
    return path;
}

const AreaCatalogue &catalogue()
{
    // Built once and shared by all runSearch benchmarks, so each of them searches a catalogue that
    // earlier searches may already have used; runFirstSearch covers a catalogue nobody has
    // searched yet.
    static const AreaCatalogue built = [] {
        AreaCatalogue c;
        c.readAreaList(scrambledAreaFile());
        c.setIspTable(area().isp);
        c.setPostalTable(area().postal);
        return c;
    }();
    return built;
}

QString firstCountry()
{
    // Returns the code of whichever country the catalogue lists first. It is called inside the
    // timed search lambdas, so it is part of each measured search.
    return catalogue().countries().first().code;
}

template<typename Search> void runSearch(benchmark::State &state, Search search)
{
    // Only the last iteration's count is reported.
    int results = 0;
    for (auto _ : state) {
        const QStringList found = search();
        results = found.size();
        // DoNotOptimize keeps the compiler from discarding a result that is otherwise unused.
        benchmark::DoNotOptimize(found);
    }
    state.counters["results"] = results;
}

void BM_LoadScrambledAreaFile(benchmark::State &state)
{
    const QString path = scrambledAreaFile();
    // A new catalogue each iteration means the whole read and index of the file is timed every
    // time.
    for (auto _ : state) {
        AreaCatalogue c;
        c.readAreaList(path);
        benchmark::DoNotOptimize(c.cityCount());
    }
    // The counters come from the generated area rather than the read catalogue.
    state.counters["cities"] = area().cityCount;
    state.counters["countries"] = area().countries.size();
}
BENCHMARK(BM_LoadScrambledAreaFile)->Unit(benchmark::kMillisecond);

// The same file through Qt's JSON document, for comparison in one run (a shared machine is noisy).
void BM_LoadScrambledAreaFileThroughDocument(benchmark::State &state)
{
    const QString path = scrambledAreaFile();
    for (auto _ : state) {
        AreaCatalogue c;
        // Reads the file into a QJsonDocument and builds from its array, for comparison with
        // readAreaList's own reading above.
        c.buildFromArray(store::readDataDocument(path, true).array());
        benchmark::DoNotOptimize(c.cityCount());
    }
}
BENCHMARK(BM_LoadScrambledAreaFileThroughDocument)->Unit(benchmark::kMillisecond);

void BM_FirstCityNameList(benchmark::State &state)
{
    std::optional<AreaCatalogue> fresh;
    for (auto _ : state) {
        // Destroying the old catalogue and reading a new one both happen with timing paused, so
        // only the first cityNameList call on a fresh catalogue is measured.
        state.PauseTiming();
        fresh.reset();
        fresh.emplace();
        fresh->readAreaList(scrambledAreaFile());
        state.ResumeTiming();
        benchmark::DoNotOptimize(fresh->cityNameList());
    }
}
BENCHMARK(BM_FirstCityNameList)->Unit(benchmark::kMillisecond);

// The first search with a key after the catalogue was read, as at the first keystroke: each iteration reads
// a fresh catalogue outside the timing.
template<typename Search> void runFirstSearch(benchmark::State &state, Search search)
{
    std::optional<AreaCatalogue> fresh;
    int results = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fresh.reset();
        fresh.emplace();
        fresh->readAreaList(scrambledAreaFile());
        fresh->setIspTable(area().isp);
        fresh->setPostalTable(area().postal);
        state.ResumeTiming();
        const QStringList found = search(*fresh);
        results = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["results"] = results;
}

void registerSearches()
{
    // The empty key comes last and yields a benchmark whose name ends in ''.
    for (const char *key : { "a", "e", "i", "o", "u", "n", "r", "s", "t", "an", "" }) {
        const QString k = QString::fromLatin1(key);
        // Each name is built from the key, so every registration is distinct. Iterations are fixed
        // at 20 because each one reads the whole file again outside the timing.
        benchmark::RegisterBenchmark(("FirstSearchCity/all/all/'" + std::string(key) + "'").c_str(),
            [k](benchmark::State &state) {
                // k is captured by value in the registered lambda, so the inner search's reference
                // to it stays valid for the whole run.
                runFirstSearch(
                    state, [&](const AreaCatalogue &c) { return c.searchCityNameList("all", "all", k); });
            })
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(20);
    }
    for (const char *key : { "", "1" }) {
        const QString k = QString::fromLatin1(key);
        benchmark::RegisterBenchmark(("FirstSearchZip/all/'" + std::string(key) + "'").c_str(),
            [k](benchmark::State &state) {
                runFirstSearch(state, [&](const AreaCatalogue &c) { return c.searchZipList("all", k); });
            })
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(20);
    }
    // "all" is also tried as a search key, next to country and state arguments that are already
    // "all".
    const char *const cityKeys[] = { "a", "e", "s", "x", "an", "sh", "qu", "zz", "bra", "", "all" };
    for (const char *key : cityKeys) {
        const QString k = QString::fromLatin1(key);
        benchmark::RegisterBenchmark(("SearchCity/all/all/'" + std::string(key) + "'").c_str(),
            [k](benchmark::State &state) {
                runSearch(state, [&] { return catalogue().searchCityNameList("all", "all", k); });
            })
            ->Unit(benchmark::kMicrosecond);
    }
    for (const char *key : { "a", "an", "" }) {
        const QString k = QString::fromLatin1(key);
        benchmark::RegisterBenchmark(("SearchCity/one country/all/'" + std::string(key) + "'").c_str(),
            [k](benchmark::State &state) {
                runSearch(state, [&] { return catalogue().searchCityNameList(firstCountry(), "all", k); });
            })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("SearchCity/countries with a/all/'" + std::string(key) + "'").c_str(),
            [k](benchmark::State &state) {
                // Passes "a" as the country argument instead of a country code.
                runSearch(state, [&] { return catalogue().searchCityNameList("a", "all", k); });
            })
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("SearchState/all/'a'", [](benchmark::State &state) {
        runSearch(state, [] { return catalogue().searchStateNameList("all", "a"); });
    })->Unit(benchmark::kMicrosecond);
    for (const char *key : { "", "a", "te" }) {
        const QString k = QString::fromLatin1(key);
        benchmark::RegisterBenchmark(("SearchIsp/all/'" + std::string(key) + "'").c_str(),
            [k](benchmark::State &state) {
                runSearch(state, [&] { return catalogue().searchIspList("all", k); });
            })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("SearchIsp/one country/'" + std::string(key) + "'").c_str(),
            [k](benchmark::State &state) {
                runSearch(state, [&] { return catalogue().searchIspList(firstCountry(), k); });
            })
            ->Unit(benchmark::kMicrosecond);
    }
    // The zip keys grow from none to three digits, so the timings show how the cost changes as the
    // key lengthens.
    for (const char *key : { "", "1", "12", "123" }) {
        const QString k = QString::fromLatin1(key);
        benchmark::RegisterBenchmark(("SearchZip/all/'" + std::string(key) + "'").c_str(),
            [k](benchmark::State &state) {
                runSearch(state, [&] { return catalogue().searchZipList("all", k); });
            })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("SearchZip/one country/'" + std::string(key) + "'").c_str(),
            [k](benchmark::State &state) {
                runSearch(state, [&] { return catalogue().searchZipList(firstCountry(), k); });
            })
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Installed before the application object exists, so even its messages are dropped.
    qInstallMessageHandler(quiet);
    QCoreApplication app(argc, argv);
    // Initialize takes the benchmark library's own flags, such as a filter, out of argc and argv.
    benchmark::Initialize(&argc, argv);
    // The searches are registered at run time, between Initialize and RunSpecifiedBenchmarks,
    // which runs them together with the BENCHMARK ones.
    registerSearches();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
