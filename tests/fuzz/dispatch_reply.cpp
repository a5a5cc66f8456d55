// Feeds reply bodies to the reply router as if they came from the service. The first byte picks the
// request path (a row of the routing table, or none); the rest is the body.
#include "controller/controller.h"
#include "controller/reply_routes.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstddef>
#include <cstdint>

namespace {
void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quiet);
    QStandardPaths::setTestModeEnabled(true);
    // Never destroyed: libFuzzer leaves through exit(), and the network layer's threads must not see the
    // application object go away under them.
    new QCoreApplication(*argc, *argv);
    // Handlers may send follow-up requests or fetch pictures: keep everything on a closed loopback port,
    // and drop requests as during an update so none piles up.
    for (const char *name : { "KAVOLI_API_BASE", "KAVOLI_DOWNLOAD_BASE", "KAVOLI_RESOURCE_BASE",
             "KAVOLI_WEB_BASE", "KAVOLI_TEST_BASE" })
        qputenv(name, "http://127.0.0.1:9");
    qputenv("KAVOLI_REQUEST_TIMEOUT_MS", "200");
    Controller::getInstance()->setIsUpdate(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QVector<ReplyRoute> &routes = ReplyRoutes::table();
    const int pick = data[0] % (routes.size() + 1);
    const QString address = QStringLiteral("http://127.0.0.1:9")
        + (pick < routes.size() ? QString::fromLatin1(routes.at(pick).path) : QStringLiteral("/unknown"));
    const QByteArray body(reinterpret_cast<const char *>(data + 1), int(size - 1));
    Controller::getInstance()->dispatchReply(address, body);
    // Deferred deletions of handlers run here, as in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
