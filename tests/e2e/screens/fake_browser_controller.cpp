/*
 * Stands in for the screens' controller: reset builds five fixed window objects and clears what
 * was recorded, each invokable the screens call appends a "name(arg|arg)" line to calls, and
 * answerWindows and answerPorts emit canned signals only when the test calls them. State set by
 * one call shows in later answers: allocatedName and released change what answerPorts reports.
 */
#include "fake_browser_controller.h"

#include "model/bit_window_info.h"

FakeBrowserController::FakeBrowserController(QObject *parent)
    : QObject(parent)
{
    reset();
}

void FakeBrowserController::reset()
{
    calls.clear();
    // The windows are children of this object, so without this delete each reset would keep the
    // old ones alive until the fake itself goes.
    qDeleteAll(windows);
    windows.clear();
    allocatedName.clear();
    configured = true;
    released.clear();
    // Runs after calls.clear(), so right after a reset calls already holds one
    // "setselectedBrowser_Resolution(1024 x 768)" entry.
    setselectedBrowser_Resolution(QStringLiteral("1024 x 768"));
    struct Row
    {
        const char *type, *id, *name, *group, *remark, *ip, *country;
        int port;
        bool configured;
    };
    const Row rows[] = {
        { "bit", "b01", "Shop US 1", "Stores", "main store", "192.168.7.20", "", 0, false },
        { "bit", "b02", "Shop US 2", "Stores", "", "192.168.7.20", "United States", 10000, true },
        { "bit", "b03", "Social DE", "Social", "ads", "192.168.7.20", "", 0, false },
        { "ADS", "a01", "Market FR", "Markets", "seller", "203.0.113.8", "France", 10001, true },
        { "ADS", "a02", "Market JP", "Markets", "", "", "", 0, false },
    };
    // Pre-incremented below, so the five rows get sequence numbers 1 to 5.
    int seq = 0;
    for (const Row &r : rows) {
        auto *w = new BitWindowInfo(this);
        w->setQBrowserType(r.type);
        w->setQId(r.id);
        w->setQName(r.name);
        w->setQGroupName(r.group);
        w->setQRemark(r.remark);
        w->setQLocalIp(r.ip);
        w->setQCountry(r.country);
        w->setQPort(r.port);
        w->setQSeq(++seq);
        // "1" marks a configured window; getBitWindowInfoPopupList keeps only these, here b02 and
        // a01.
        w->setQOperate(r.configured ? "1" : "");
        windows.append(w);
    }
}

void FakeBrowserController::answerWindows()
{
    emit qml_bit_info();
}

void FakeBrowserController::answerPorts()
{
    emit qml_clearList();
    // Once the screen has called freeOneProxyPort(10000), port 10000 comes back free with empty
    // fields; before that it is bound and shows allocatedName, or "Allocate" while that is empty.
    if (released.contains(10000)) {
        emit qml_get_use_ip_info("127.0.0.1", "10000", "0", "", "", "", "", "", "");
    } else {
        emit qml_get_use_ip_info("127.0.0.1", "10000", "1", "203.0.113.7", "Dallas", "United States",
            "Comcast", "normal", allocatedName.isEmpty() ? QStringLiteral("Allocate") : allocatedName);
    }
    emit qml_get_use_ip_info(
        "127.0.0.1", "10001", "1", "203.0.113.8", "Paris", "France", "Orange", "normal", "Allocate");
    emit qml_get_use_ip_info("127.0.0.1", "10002", "0", "", "", "", "", "", "");
    emit qml_get_use_ip_info("127.0.0.1", "10003", "0", "", "", "", "", "", "");
}

// A plain prefix match: "set" would also count setBitBrowser, setconfigdata and every other set
// call.
int FakeBrowserController::countCalls(const QString &prefix) const
{
    int n = 0;
    for (const QString &call : calls)
        n += call.startsWith(prefix) ? 1 : 0;
    return n;
}

void FakeBrowserController::record(const QString &name, const QVariantList &args)
{
    QStringList texts;
    for (const QVariant &arg : args)
        texts << arg.toString();
    calls << name + '(' + texts.join('|') + ')';
}

void FakeBrowserController::setconfigdata(QString title, QString key, QString keyvalue)
{
    record("setconfigdata", { title, key, keyvalue });
}

QList<QObject *> FakeBrowserController::getBitWindowInfoPopupList() const
{
    QList<QObject *> out;
    for (QObject *w : windows) {
        if (w->property("qOperate").toString() == "1")
            out << w;
    }
    return out;
}

void FakeBrowserController::setBitBrowser(
    QString id, int port, QString hostIp, QString proxyType, int proxyMethod)
{
    record("setBitBrowser", { id, port, hostIp, proxyType, proxyMethod });
}

void FakeBrowserController::setPortListAllocate(QString ip, QString bitName)
{
    record("setPortListAllocate", { ip, bitName });
    if (ip == "203.0.113.7")
        allocatedName = bitName;
}

void FakeBrowserController::set_free_PortNum(int value)
{
    // Kept so get_free_PortNum returns the last value set.
    m_freePort = value;
    record("set_free_PortNum", { value });
}

bool FakeBrowserController::clear_browser_cache(bool chrome, bool firefox, bool ie, bool edge)
{
    record("clear_browser_cache", { chrome, firefox, ie, edge });
    return true;
}

bool FakeBrowserController::get_now_time_zone()
{
    record("get_now_time_zone", {});
    return true;
}

QStringList FakeBrowserController::initResolutionList()
{
    record("initResolutionList", {});
    return { "Default", "800 x 600", "1024 x 768", "1280 x 720", "1920 x 1080", "2560 x 1440" };
}

void FakeBrowserController::setselectedBrowser_Resolution(QString value)
{
    m_resolution = value;
    record("setselectedBrowser_Resolution", { value });
}

bool FakeBrowserController::setBrowserScreenResolution()
{
    record("setBrowserScreenResolution", {});
    return true;
}
