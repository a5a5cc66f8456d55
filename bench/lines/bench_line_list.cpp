// Cost of turning an extraction answer into lines (unscrambling, session ids, the seven sorted copies),
// against the cost of a column sort, which only copies a sorted list.
#include "model/line_list.h"
#include "store/encryptor.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

QJsonObject lineReply(int lines)
{
    const Encryptor encryptor;
    const char *const cities[] = { "Dallas", "Austin", "Houston", "El Paso", "San Antonio" };
    QJsonArray data;
    for (int i = 0; i < lines; ++i) {
        const QString ip = QStringLiteral("%1.%2.%3.7").arg(1 + i % 223).arg((i >> 8) & 255).arg(i & 255);
        // Postal codes cycle over 300 values, and sn is unique per line, starting at 10000000.
        data.append(QJsonObject { { "ip", encryptor.encryptText(ip) }, { "server", "127.0.0.1:1080" },
            { "country", "United States" }, { "code", "US" }, { "state", "Texas" }, { "city", cities[i % 5] },
            { "postal", QString::number(75000 + i % 300) }, { "isp", "Comcast Cable" },
            { "unit", "USD 0.10 /IP" }, { "sn", QString::number(10000000 + i) } });
    }
    return QJsonObject { { "code", 0 }, { "data", data } };
}

QString letters(int n)
{
    return QString(n, QLatin1Char('a'));
}

void BM_ApplyReply(benchmark::State &state)
{
    const QJsonObject reply = lineReply(int(state.range(0)));
    QObject owner;
    LineList list(&owner, letters);
    LineContext context;
    context.account = QStringLiteral("demo@kavoli.test");
    for (auto _ : state) {
        // The same reply is applied again each iteration, onto a list that already holds the
        // previous one.
        list.applyReply(reply, LineModes(), context);
        // Runs pending deferred deletions each iteration, so objects queued with deleteLater are
        // freed, and their cost counted, inside the loop instead of piling up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
// Runs once with 60 lines and once with 200.
BENCHMARK(BM_ApplyReply)->Arg(60)->Arg(200);

void BM_ColumnSort(benchmark::State &state)
{
    QObject owner;
    LineList list(&owner, letters);
    list.applyReply(lineReply(int(state.range(0))), LineModes(), LineContext());
    bool descending = false;
    for (auto _ : state) {
        // The reply is applied once, outside the loop. Alternating the direction keeps each
        // iteration from sorting an already sorted list the same way.
        list.order(descending, 3);
        descending = !descending;
        benchmark::DoNotOptimize(list.lines().constFirst());
    }
}
BENCHMARK(BM_ColumnSort)->Arg(60)->Arg(200);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
