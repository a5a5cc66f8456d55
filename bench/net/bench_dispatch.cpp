// Cost of routing one answer: finding its handler, and parsing and routing a large line list.
#include "controller/controller.h"
#include "controller/reply_routes.h"
#include "net/request_headers.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

namespace {
// Drops every Qt message, including anything dispatchReply logs, so the output holds only the
// timings.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

QByteArray lineListBody(int lines)
{
    QJsonArray list;
    for (int i = 0; i < lines; ++i) {
        // Addresses come from the bits of i: i = 70000 gives 10.1.17.112.
        list.append(QJsonObject {
            { "ip", QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255) },
            { "port", 1080 }, { "country", "US" }, { "state", "California" }, { "city", "Los Angeles" },
            { "isp", "Example Broadband" }, { "sn", QString::number(100000 + i) } });
    }
    // The list sits under data.list, in an object whose code is 0.
    return QJsonDocument(QJsonObject { { "code", 0 }, { "data", QJsonObject { { "list", list } } } })
        .toJson(QJsonDocument::Compact);
}

void BM_FindRouteLastRow(benchmark::State &state)
{
    const QString address = QStringLiteral("http://127.0.0.1:54345/browser/close");
    // The same address is used each iteration; only the lookup is timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplyRoutes::find(address));
}
BENCHMARK(BM_FindRouteLastRow);

void BM_RequestHeaders(benchmark::State &state)
{
    RequestIdentity id;
    id.unionId = QStringLiteral("0123456789abcdef0123456789abcdef");
    id.version = QStringLiteral("122");
    // A fixed timestamp makes every iteration build the headers from the same input.
    for (auto _ : state)
        benchmark::DoNotOptimize(requestHeaders(id, 1700000000));
}
BENCHMARK(BM_RequestHeaders);

void BM_DispatchLineList(benchmark::State &state)
{
    const QByteArray body = lineListBody(int(state.range(0)));
    Controller *controller = Controller::getInstance();
    const QString address = QStringLiteral("https://api.example.test/api/v2/get_line_list");
    // Each iteration parses and routes the whole body through the controller singleton.
    for (auto _ : state)
        controller->dispatchReply(address, body);
    // Setting bytes processed makes the report show throughput for the 1000-line and 100000-line
    // bodies.
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(BM_DispatchLineList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quiet);
    // Test mode, set before the application object, points the standard paths at test locations,
    // so the controller does not touch the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
