// Lines of the day at scale: an answer of 10 000 lines merged into the local list and sorted into all ten
// copies. Reports the worker's time (the merge, job 11, and the sort, job 10) and the longest time the
// main thread could not turn its event loop while that ran, with the lines-of-the-day screen showing.
// Goals: worker ≤ 50 ms; longest main-thread stall ≤ 16 ms (no dropped frame).
#include "../median.h"
#include "app/startup.h"
#include "controller/controller.h"
#include "model/line_copies.h"
#include "model/proxy_server_info.h"
#include "model/today_reply.h"
#include "model/user_info.h"
#include "store/deployment.h"
#include "store/encryptor.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// kLines is the size of the generated answer. kRounds is how many worker runs are made, and their
// medians are reported.
constexpr int kLines = 10000;
constexpr int kRounds = 5;

// The scene is loaded from data with the base URL qrc:/bench.qml, so the relative imports resolve
// next to that URL. It is one window showing MainListView on tab 2.
const char kScene[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "components"
import "MainRec"
Window {
    visible: true
    width: 1100; height: 668
    color: Theme.windowBackground
    MainListView { anchors.fill: parent; anchors.margins: 16; currentTab: 2 }
}
)";

// Each row's ip is encrypted with the deployment file key, the same key newLinesOfTheDay is given
// below. Addresses are distinct because the second and third octets encode i: for i = 300 the ip
// is 78.1.44.9. Every ninth row (i % 9 == 0) is offline, and bind_time is spread over the last
// 86000 s by (i * 7) % 86000.
QJsonArray todayAnswer(qint64 now)
{
    const Encryptor encryptor(Deployment::instance().fileKey());
    const char *const cities[]
        = { "Dallas", "Austin", "Houston", "El Paso", "San Antonio", "Berlin", "Sydney" };
    const char *const isps[] = { "Comcast", "Spectrum", "AT&T", "Verizon", "Telekom", "Telstra" };
    QJsonArray data;
    for (int i = 0; i < kLines; ++i) {
        const QString ip = QStringLiteral("%1.%2.%3.9").arg(1 + i % 223).arg((i >> 8) & 255).arg(i & 255);
        data.append(QJsonObject { { "ip", encryptor.encryptText(ip) }, { "server", "127.0.0.1:1080" },
            { "forward", "127.0.0.1:1080" }, { "country", "United States" }, { "code", "US" },
            { "state", "Texas" }, { "city", cities[i % 7] }, { "postal", QString::number(75000 + i % 300) },
            { "isp", isps[i % 6] }, { "sn", QString::number(10000000 + i) }, { "online", i % 9 ? "1" : "0" },
            { "bind_time", QString::number(now - (i * 7) % 86000) }, { "operator", "op" },
            { "pool_tag", "pool" } });
    }
    return data;
}

// The worker's part alone, on this thread: making the lines, then the ten sorted copies.
void measureWorker(const QJsonArray &data, qint64 now)
{
    // One sort key per sorted copy, ten in all.
    const LineCopies copies({ LineKey::Address, LineKey::Latency, LineKey::Country, LineKey::State,
        LineKey::City, LineKey::Postal, LineKey::Isp, LineKey::BindTime, LineKey::OnLine, LineKey::Expiry });
    QVector<double> merge, sort;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // The merge and the sort are timed separately in each round. The lines returned here are
        // deleted by this caller at the end of the round.
        const QList<ProxyServerInfo *> lines = todayReply::newLinesOfTheDay(
            data, now, SessionAgeLimits(), {}, {}, Deployment::instance().fileKey());
        merge << timer.nsecsElapsed() / 1e6;
        QList<QObject *> objects;
        for (ProxyServerInfo *line : lines)
            objects << line;
        timer.restart();
        const auto orders = LineCopies::computeOrders(sortKeysOf(objects), copies.keys());
        sort << timer.nsecsElapsed() / 1e6;
        qDeleteAll(lines);
    }
    // Each figure is the median over kRounds. "together" is the sum of the two medians, not a
    // median of sums.
    std::printf(
        "worker: merge %d lines (job 11) %.1f ms, ten sorted copies (job 10) %.1f ms, together %.1f ms"
        " (goal <= 50 ms)\n",
        kLines, median(merge), median(sort), median(merge) + median(sort));
}

} // namespace

int main(int argc, char **argv)
{
    // Everything here must be set before QGuiApplication exists: a temporary home and data home, a
    // loopback API base on port 9, quiet logging, the offscreen platform unless another is set,
    // and Qt Quick's software renderer.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("KAVOLI_API_BASE", "http://127.0.0.1:9");
    qputenv("QT_LOGGING_RULES", "*.info=false;*.debug=false");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);

    // The same now is used for the answer and the worker, so the bind_time ages match.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonArray data = todayAnswer(now);
    // The worker is measured first, alone on this thread, before the controller and the QML scene
    // exist.
    measureWorker(data, now);

    Controller *controller = Controller::getInstance();
    UserInfo::instance()->setUserName(QStringLiteral("bench@kavoli.test"));
    startup::registerQmlTypes();
    QQmlApplicationEngine engine;
    engine.loadData(kScene, QUrl("qrc:/bench.qml"));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());

    // The answer is wrapped as {"code":0,"data":[...]}, compact, and handed whole to
    // dispatchReply.
    const QByteArray body
        = QJsonDocument(QJsonObject { { "code", 0 }, { "data", data } }).toJson(QJsonDocument::Compact);
    // The longest gap between turns of the main thread's event loop, and between frames drawn.
    QElapsedTimer clock;
    // All times are nanoseconds on clock. lastTick starts at 0 and clock starts just before the
    // ticker, so the first gap is measured from the clock's start.
    qint64 lastTick = 0, longestTick = 0, lastFrame = 0, longestFrame = 0;
    QTimer ticker;
    ticker.setInterval(1);
    // A 1 ms timer: a gap much longer than 1 ms means the main thread was busy elsewhere. Calling
    // update keeps asking for frames, so frameSwapped keeps firing.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 t = clock.nsecsElapsed();
        longestTick = std::max(longestTick, t - lastTick);
        lastTick = t;
        window->update(); // keep frames coming, as an animation would
    });
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        const qint64 t = clock.nsecsElapsed();
        // The first frame only sets lastFrame, so the gap before it is not counted.
        if (lastFrame > 0)
            longestFrame = std::max(longestFrame, t - lastFrame);
        lastFrame = t;
    });

    QElapsedTimer settle;
    settle.start();
    // Events run for 300 ms before measuring, so the scene's load and first frames fall outside
    // the figures.
    while (settle.elapsed() < 300)
        app.processEvents();

    clock.start();
    ticker.start();
    // The same screen with nothing to do: what drawing frames alone costs the main thread.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 5);
    // The idle maxima are kept for comparison, then reset so the measured run starts from zero.
    const qint64 idleTick = longestTick, idleFrame = longestFrame;
    longestTick = 0;
    longestFrame = 0;
    QElapsedTimer dispatch;
    dispatch.start();
    // The reply is dispatched from a zero-delay timer, so it runs inside the measured event loop
    // with the ticker already running.
    QTimer::singleShot(
        0, [&] { controller->dispatchReply(QStringLiteral("http://127.0.0.1:9/api/get_tl"), body); });
    double dispatchMs = 0;
    bool started = false;
    QElapsedTimer total;
    total.start();
    // The loop runs for at most 5 s. dispatchMs is taken on the first turn that sees the work
    // running, and the loop stops once the work has ended and at least 1 s has passed. If the work
    // is never seen running, the loop runs the full 5 s and dispatchMs stays 0.
    while (total.elapsed() < 5000) {
        app.processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!started && controller->todayWorkRunning()) {
            started = true;
            dispatchMs = dispatch.nsecsElapsed() / 1e6;
        }
        if (started && !controller->todayWorkRunning() && total.elapsed() > 1000)
            break;
    }
    // Because the loop runs at least 1 s, doneMs is never much below 1000 ms, even when the work
    // ends sooner.
    const double doneMs = dispatch.nsecsElapsed() / 1e6;
    std::printf(
        "main thread: %lld lines of the day held; answer parsed and handed to the worker after %.1f ms;"
        " all done after %.1f ms\n",
        qlonglong(controller->getTodayProxyServerInfo().size()), dispatchMs, doneMs);
    std::printf(
        "main thread: longest event-loop stall %.1f ms, longest gap between frames %.1f ms (goal <= 16 ms)\n",
        longestTick / 1e6, longestFrame / 1e6);
    std::printf("main thread, idle screen for comparison: longest stall %.1f ms, longest gap between frames "
                "%.1f ms\n",
        idleTick / 1e6, idleFrame / 1e6);
    // What each binding or release pays while 10 000 lines of the day are held: the file is written at once.
    QElapsedTimer save;
    save.start();
    // Times one save with the full set of lines of the day held.
    controller->savePortUsedInfo();
    std::printf("main thread: one save of the file with %d lines (after a binding) %.1f ms\n", kLines,
        save.nsecsElapsed() / 1e6);
    return 0;
}
