// The replies on a line's road to a port, fed with the Controller in the state they meet in use: a port
// table, a line list and a binding request waiting for its answer. The first byte picks the reply; the rest
// is its body (scrambled for a binding answer, as the transit sends it). Beyond not crashing: the port table
// keeps its ports, a bound entry holds a line, the line list never holds an address twice, and the traffic
// rows never outnumber the answer's elements.
#include "controller/controller.h"
#include "model/port_info.h"
#include "model/user_info.h"
#include "store/encryptor.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kStartPort = 40000;
constexpr int kPortCount = 5;
const char *const kPaths[] = { "/api/set_port_session", "/api/freed_proxy_port", "/api/del_port_session",
    "/api/port_traffic", "/api/get_server_status", "/api/v2/get_line_list", "/api/sn_is_exist", "/api/put_tl",
    "/api/get_tl" };
constexpr int kPathCount = int(sizeof(kPaths) / sizeof(kPaths[0]));

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

Controller *controller()
{
    return Controller::getInstance();
}

QByteArray someLines()
{
    QJsonArray data;
    for (const char *ip : { "203.0.113.1", "203.0.113.2", "203.0.113.3" }) {
        data.append(QJsonObject { { "server", "127.0.0.1:1080" }, { "forward", "127.0.0.1:1080" },
            { "country", "United States" }, { "code", "US" }, { "state", "Texas" }, { "city", "Dallas" },
            { "sn", QStringLiteral("SN-%1").arg(ip) }, { "ip", Encryptor().encryptText(ip) } });
    }
    return QJsonDocument(QJsonObject { { "code", 0 }, { "msg", "success" }, { "data", data } })
        .toJson(QJsonDocument::Compact);
}

// A binding request of the first listed line waits for its answer, as after the user pressed "bind".
void requestBindingOfFirstLine(Controller *c)
{
    if (c->getProxyServerInfo().isEmpty())
        c->dispatchReply(c->apiBaseUrl() + "/api/v2/get_line_list", someLines());
    QObject *line = c->getProxyServerInfo().value(0);
    if (!line)
        return;
    c->setPortSession(line->property("qIp").toString(), kStartPort + 1, line->property("qProxyIp").toString(),
        line->property("qSn").toString(), 0, "US-Dallas-Texas", line->property("qForward").toString(), "1",
        QString(), QString());
}

void checkPortTable(Controller *c)
{
    const QList<QObject *> entries = c->getPortInfoList();
    if (entries.size() != kPortCount)
        std::abort();
    for (int i = 0; i < entries.size(); ++i) {
        const auto *entry = static_cast<const PortInfo *>(entries.at(i));
        if (entry->qPort() != kStartPort + i || (entry->qUsed() && !entry->qLineInfo()))
            std::abort();
    }
    QSet<QString> listed;
    for (QObject *line : c->getProxyServerInfo()) {
        const QString ip = line->property("qIp").toString();
        if (listed.contains(ip))
            std::abort();
        listed.insert(ip);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quiet);
    QStandardPaths::setTestModeEnabled(true);
    new QCoreApplication(*argc, *argv); // never destroyed: libFuzzer leaves through exit()
    for (const char *name : { "KAVOLI_API_BASE", "KAVOLI_DOWNLOAD_BASE", "KAVOLI_RESOURCE_BASE",
             "KAVOLI_WEB_BASE", "KAVOLI_TEST_BASE" })
        qputenv(name, "http://127.0.0.1:9");
    qputenv("KAVOLI_TRANSIT_API_PORT", "9");
    Controller *c = controller();
    c->setIsUpdate(true); // requests stay in the process
    UserInfo::instance()->setUserName(QStringLiteral("fuzz@kavoli.test"));
    UserInfo::instance()->setIpNums(QStringLiteral("10"));
    c->setStartPort(kStartPort);
    c->setPortNum(kPortCount);
    c->createPortInfoList();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    Controller *c = controller();
    const QString path = QString::fromLatin1(kPaths[data[0] % kPathCount]);
    QByteArray body(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const bool fromTransit = !path.startsWith(QLatin1String("/api/v2/"))
        && path != QLatin1String("/api/put_tl") && path != QLatin1String("/api/get_tl");
    if (path == QLatin1String("/api/set_port_session")) {
        requestBindingOfFirstLine(c);
        body = Encryptor().encrypt(body);
    }
    int elements = -1;
    if (path == QLatin1String("/api/port_traffic"))
        elements = QJsonDocument::fromJson(body).object().value(QLatin1String("data")).toArray().size();
    int rows = -1;
    const auto connection = QObject::connect(
        c, &Controller::portTrafficUpdated, [&rows](const QVariantList &list) { rows = list.size(); });
    c->dispatchReply((fromTransit ? c->localServiceUrl() : c->apiBaseUrl()) + path, body);
    QObject::disconnect(connection);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (rows > elements && elements >= 0)
        std::abort();
    checkPortTable(c);
    return 0;
}
