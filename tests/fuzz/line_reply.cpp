// Line extraction answers come from the network. The first byte picks the modes; the rest is the answer.
// Beyond not crashing: the list never holds an address twice, every line has an address and a latency
// figure in range, and each sorted copy holds exactly the list's lines.
#include "model/line_list.h"
#include "model/proxy_server_info.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const LineList &list)
{
    QSet<QString> seen;
    for (QObject *o : list.lines()) {
        const auto *line = static_cast<const ProxyServerInfo *>(o);
        if (line->qIp().isEmpty() || seen.contains(line->qIp()) || line->qPing() < 30 || line->qPing() > 99)
            std::abort();
        seen.insert(line->qIp());
    }
    QList<QObject *> lines = list.lines();
    std::sort(lines.begin(), lines.end());
    for (int k = 0; k < kLineKeyCount; ++k) {
        QList<QObject *> copy = list.sortedCopy(LineKey(k));
        std::sort(copy.begin(), copy.end());
        if (copy != lines)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv); // never destroyed: libFuzzer leaves through exit()
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static QObject owner;
    static LineList list(&owner, [](int n) { return QString(n, QLatin1Char('a')); });
    LineModes modes;
    modes.autoProxy = data[0] & 1;
    modes.proxyRefresh = data[0] & 2;
    modes.allPortProxy = data[0] & 4;
    if (data[0] & 8)
        list.clear();
    LineContext context;
    context.account = QStringLiteral("fuzz@kavoli.test");
    context.boundAddresses = QStringLiteral("203.0.113.1,203.0.113.2");
    const QByteArray body(reinterpret_cast<const char *>(data + 1), int(size - 1));
    list.applyReply(QJsonDocument::fromJson(body).object(), modes, context);
    list.order(data[0] & 16, (data[0] >> 5) * 3);
    check(list);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
