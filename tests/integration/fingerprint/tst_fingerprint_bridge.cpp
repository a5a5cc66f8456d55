// The fingerprint-browser operations of the Controller against kavoli-fingerprint-browsers, the stand-in for
// both browsers' local interfaces, over HTTP: listings, proxy settings, open, close, details, cache clears,
// failure answers, browsers that are not running and answers that never come.
#include "controller/controller.h"
#include "model/bit_window_info.h"
#include "model/port_info.h"
#include "model/proxy_server_info.h"
#include "model/user_info.h"
#include "store/encryptor.h"

#include "loopback.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Ids as the listings return them: kBit1 and kBit3 belong to the first browser, kAds1 and kAds2 to
// the second.
const QString kBit1 = QStringLiteral("2c9c29a2e6d54b0e8c3f1c1d6f0a0b01");
const QString kBit3 = QStringLiteral("2c9c29a2e6d54b0e8c3f1c1d6f0a0b03");
const QString kAds1 = QStringLiteral("jf3k2a1");
const QString kAds2 = QStringLiteral("jf3k2a2");
// First port of the three-row range that bindPortToLine sets up (41000, 41001, 41002).
constexpr int kStartPort = 41000;

// Builds the compact code/msg/data reply that dispatchReply parses; the default null data is left
// out, so envelope(0, "ok") carries only code and msg.
QByteArray envelope(int code, const QString &msg, const QJsonValue &data = QJsonValue())
{
    QJsonObject object { { "code", code }, { "msg", msg } };
    if (!data.isNull())
        object.insert("data", data);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Linear search by id that returns nullptr when absent; callers dereference the result, so they
// rely on the listing containing that id.
BitWindowInfo *window(const QList<QObject *> &list, const QString &id)
{
    for (QObject *object : list) {
        auto *w = qobject_cast<BitWindowInfo *>(object);
        if (w && w->qId() == id)
            return w;
    }
    return nullptr;
}

// Keeps the list's order, so comparisons against it also check the order of windows.
QStringList idsOf(const QList<QObject *> &list)
{
    QStringList ids;
    for (QObject *object : list)
        ids << qobject_cast<BitWindowInfo *>(object)->qId();
    return ids;
}

} // namespace

class TestFingerprintBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void listsBothBrowsers();
    void listingAgainShowsEachWindowOnce();
    void listCompletesWhateverTheBrowsers_data();
    void listCompletesWhateverTheBrowsers();
    void proxySettingsOfEachBrowser();
    void secondBrowserWindowOnABoundPort();
    void openAndClose_data();
    void openAndClose();
    void cacheClearAndDetails();
    void idsTravelUnchanged();
    void notesAndSmallOperations();

private:
    // A control request to the stand-in on one of its ports; the answer's JSON.
    QJsonObject control(int port, const QString &path, const QJsonObject &body = {});
    // Asks the server what it last received on a path (method, query, content_type, body); an
    // empty object means nothing was recorded.
    QJsonObject lastRequest(int port, const QString &path);
    // Reads the server's own record of a window through its detail endpoint, so tests see what an
    // update or open actually changed, independently of the Controller.
    QJsonObject detail(const QString &id);
    // True only when exactly one qml_bit_info arrives within 15 s; a second emission also makes it
    // false.
    bool list();
    void bindPortToLine(int port, const QString &ip, const QString &country);

    // Temporary HOME, so the Controller's settings and notes are written to a throwaway directory.
    QTemporaryDir m_home;
    QProcess m_browsers;
    int m_bitPort = 0;
    int m_adsPort = 0;
    // The Controller singleton; it is not owned here and keeps its state across tests, which init
    // resets.
    Controller *c = nullptr;
    QNetworkAccessManager m_manager;
};

void TestFingerprintBridge::initTestCase()
{
    QVERIFY(m_home.isValid());
    // HOME and test mode are set before getInstance so the Controller's paths land under the
    // temporary directory.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    // stderr is forwarded so that only the port announcement reaches readLine below.
    m_browsers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the server pick free ports, which it prints on its first stdout line, parsed by
    // the regular expression.
    m_browsers.start(qEnvironmentVariable("KAVOLI_BUILD_DIR") + "/bin/kavoli-fingerprint-browsers",
        { "--bit-port", "0", "--ads-port", "0" });
    QVERIFY(m_browsers.waitForReadyRead(10000));
    const QRegularExpressionMatch ports
        = QRegularExpression("bit http://127.0.0.1:(\\d+) ads http://127.0.0.1:(\\d+)")
              .match(QString::fromUtf8(m_browsers.readLine()));
    QVERIFY(ports.hasMatch());
    m_bitPort = ports.captured(1).toInt();
    m_adsPort = ports.captured(2).toInt();

    c = Controller::getInstance();
    // Service requests (the binding's report) stay in; the browsers' interfaces are not service requests.
    c->setIsUpdate(true);
    UserInfo::instance()->setUserName("finger@kavoli.test");
    UserInfo::instance()->setIpNums("10");
    // The trailing slash is deliberate: the comparison below shows the Controller stores the base
    // without it.
    c->setBrowserApiUrl(QString("http://127.0.0.1:%1/").arg(m_bitPort), "bit");
    c->setBrowserApiUrl(QString("http://127.0.0.1:%1").arg(m_adsPort), "ads");
    QCOMPARE(c->getBrowserApiUrl("bit"), QString("http://127.0.0.1:%1").arg(m_bitPort));
}

void TestFingerprintBridge::init()
{
    // Undoes per-test changes: recorded requests and faults, browser bases pointed at closed
    // ports, shortened timeouts, and the "finger" notes that checkOperate and the popup list read.
    control(m_bitPort, "/__control/reset");
    c->setBrowserApiUrl(QString("http://127.0.0.1:%1").arg(m_bitPort), "bit");
    c->setBrowserApiUrl(QString("http://127.0.0.1:%1").arg(m_adsPort), "ads");
    c->setFingerprintTimeoutsMs(60000, 30000);
    c->deleteconfignodedata("finger");
}

void TestFingerprintBridge::cleanupTestCase()
{
    m_browsers.kill();
    m_browsers.waitForFinished();
}

QJsonObject TestFingerprintBridge::control(int port, const QString &path, const QJsonObject &body)
{
    QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // GET for the recorded-request queries, POST with a JSON body for everything else, browser
    // endpoints included.
    QNetworkReply *reply = path.startsWith("/__control/last")
        ? m_manager.get(request)
        : m_manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks the test until the reply finishes, with no time limit of its own.
    loop.exec();
    // deleteLater only acts on a later event-loop pass, so reading the reply afterwards is still
    // valid.
    reply->deleteLater();
    // An empty or non-JSON answer becomes an empty object.
    return QJsonDocument::fromJson(reply->readAll()).object();
}

QJsonObject TestFingerprintBridge::lastRequest(int port, const QString &path)
{
    // The path is percent-encoded so its own characters cannot break the control query.
    return control(port, "/__control/last?path=" + QUrl::toPercentEncoding(path));
}

QJsonObject TestFingerprintBridge::detail(const QString &id)
{
    const QJsonObject answer = control(m_bitPort, "/browser/detail", { { "id", id } });
    return answer.value("data").toObject();
}

bool TestFingerprintBridge::list()
{
    QSignalSpy ready(c, &Controller::qml_bit_info);
    c->getBitWindowInfo();
    return ready.wait(15000) && ready.size() == 1;
}

// The port's row gets a line as the binding answer gives it (lines and binding fed in, nothing sent).
void TestFingerprintBridge::bindPortToLine(int port, const QString &ip, const QString &country)
{
    // Three rows: 41000, 41001 and 41002.
    c->setStartPort(kStartPort);
    c->setPortNum(3);
    c->clearPortList();
    const QJsonObject line { { "server", "127.0.0.1:1080" }, { "forward", "127.0.0.1:1080" },
        { "country", country }, { "code", "US" }, { "state", "Texas" }, { "city", "Dallas" },
        { "postal", "75201" }, { "isp", "Comcast" }, { "sn", "SN-1" }, { "ip", Encryptor().encryptText(ip) },
        { "unit", "USD 0.10" }, { "operator", "comcast" }, { "pool_tag", "residential" } };
    // The line list is fed in as though the API had answered it, with the ip encrypted as the
    // reply carries it; qIp() below reads it back.
    c->dispatchReply(c->apiBaseUrl() + "/api/v2/get_line_list", envelope(0, "success", QJsonArray { line }));
    auto *info = qobject_cast<ProxyServerInfo *>(c->getProxyServerInfo().value(0));
    QVERIFY(info);
    // Binds the port to that line, then feeds in the encrypted acknowledgement, so the port's row
    // carries the line's ip and country with no request sent.
    c->setPortSession(info->qIp(), port, info->qProxyIp(), info->qSn(), 0, "US-Dallas-Texas",
        info->qForward(), "1", info->qOperator(), info->qPoolTag());
    c->dispatchReply(c->localServiceUrl() + "/api/set_port_session", Encryptor().encrypt(envelope(0, "ok")));
}

void TestFingerprintBridge::listsBothBrowsers()
{
    // A note of "1" marks a window for the popup list and for checkOperate.
    c->setconfigdata("finger", kBit3, "1");
    c->setconfigdata("finger", kAds2, "1");
    c->addInfoToCountryList(kBit1, "US");
    c->addInfoToCountryList(kBit1, "DE"); // the note is replaced, not added
    QCOMPARE(c->bitCountryList().size(), 1);
    QVERIFY(list());

    // The first browser's three windows come before the second browser's two.
    QCOMPARE(idsOf(c->getBitWindowInfoList()),
        (QStringList { kBit1, "2c9c29a2e6d54b0e8c3f1c1d6f0a0b02", kBit3, kAds1, kAds2 }));
    const BitWindowInfo *bit = window(c->getBitWindowInfoList(), kBit1);
    QCOMPARE(bit->qBrowserType(), QString("bit"));
    QCOMPARE(bit->qName(), QString("Shop US 1"));
    QCOMPARE(bit->qRemark(), QString("main store"));
    QCOMPARE(bit->qGroupName(), QString("Stores"));
    QCOMPARE(bit->groupId(), QString("g-01"));
    QCOMPARE(bit->qSeq(), 1);
    // kBit1 sits on no bound port, so it reports the machine's own address.
    QCOMPARE(bit->qLocalIp(), c->getLocalIp());
    // The country comes from the note list, where the later "DE" replaced "US".
    QCOMPARE(bit->qCountry(), QString("DE"));
    QCOMPARE(bit->qOperate(), QString());
    const BitWindowInfo *ads = window(c->getBitWindowInfoList(), kAds2);
    QCOMPARE(ads->qBrowserType(), QString("ADS"));
    QCOMPARE(ads->qName(), QString("Market JP"));
    QCOMPARE(ads->qGroupName(), QString("Markets"));
    QCOMPARE(ads->groupId(), QString());
    QCOMPARE(ads->qSeq(), 2);
    QCOMPARE(ads->qOperate(), QString("1"));
    QCOMPARE(idsOf(c->getBitWindowInfoPopupList()), (QStringList { kBit3, kAds2 }));
    QVERIFY(c->checkOperate());

    // What went out: the first browser's list body field for field, the second's query.
    const QJsonObject bitList = lastRequest(m_bitPort, "/browser/list");
    // An exact string comparison, so the key order and the page and pageSize values are all
    // checked.
    QCOMPARE(bitList.value("body").toString(), QString(R"({"page":0,"pageSize":100,"groupId":""})"));
    QCOMPARE(bitList.value("content_type").toString(), QString("application/json"));
    const QJsonObject adsList = lastRequest(m_adsPort, "/api/v1/user/list");
    QCOMPARE(adsList.value("method").toString(), QString("GET"));
    QCOMPARE(adsList.value("query").toString(), QString("page_size=100"));
}

void TestFingerprintBridge::listingAgainShowsEachWindowOnce()
{
    QVERIFY(list());
    QVERIFY(list());
    QCOMPARE(c->getBitWindowInfoList().size(), 5);
    // A refused first list keeps its windows; the second browser's are not added twice.
    control(m_bitPort, "/__control/fault",
        { { "path", "/browser/list" }, { "mode", "error" }, { "msg", "busy" } });
    QVERIFY(list());
    QCOMPARE(c->getBitWindowInfoList().size(), 5);
}

void TestFingerprintBridge::listCompletesWhateverTheBrowsers_data()
{
    QTest::addColumn<QString>("bitFault");
    QTest::addColumn<QString>("adsFault");
    QTest::addColumn<bool>("bitRunning");
    QTest::addColumn<bool>("adsRunning");
    // Each row names a server fault mode per browser, or none, and whether each browser's base
    // points at a live server.
    QTest::newRow("first not running") << ""
                                       << "" << false << true;
    QTest::newRow("neither running") << ""
                                     << "" << false << false;
    QTest::newRow("first hangs") << "delay"
                                 << "" << true << true;
    QTest::newRow("second hangs") << ""
                                  << "delay" << true << true;
    QTest::newRow("both hang") << "delay"
                               << "delay" << true << true;
    QTest::newRow("first drops") << "drop"
                                 << "" << true << true;
    QTest::newRow("first answers no JSON") << "notjson"
                                           << "" << true << true;
    QTest::newRow("first answers an HTTP error") << "http"
                                                 << "" << true << true;
    QTest::newRow("first answers an empty object") << "huge"
                                                   << "" << true << true;
    QTest::newRow("second answers no JSON") << ""
                                            << "notjson" << true << true;
    QTest::newRow("second drops") << ""
                                  << "drop" << true << true;
}

// However the browsers fail, the listing ends with one qml_bit_info, and the second browser is asked even
// when the first failed.
void TestFingerprintBridge::listCompletesWhateverTheBrowsers()
{
    QFETCH(QString, bitFault);
    QFETCH(QString, adsFault);
    QFETCH(bool, bitRunning);
    QFETCH(bool, adsRunning);
    // Each fault fires once (count 1); ms and code feed the modes that use them.
    const auto addFault = [this](int port, const QString &path, const QString &mode) {
        if (!mode.isEmpty()) {
            control(port, "/__control/fault",
                { { "path", path }, { "mode", mode }, { "ms", 3000 }, { "count", 1 }, { "code", 500 } });
        }
    };
    addFault(m_bitPort, "/browser/list", bitFault);
    addFault(m_adsPort, "/api/v1/user/list", adsFault);
    // 800 ms timeouts against a 3000 ms delay, so a delayed answer counts as none.
    c->setFingerprintTimeoutsMs(800, 800);
    // A free loopback port that nobody listens on, so connections to it are refused.
    const QString closed = QString("http://127.0.0.1:%1").arg(freeLoopbackPort());
    if (!bitRunning)
        c->setBrowserApiUrl(closed, "bit");
    if (!adsRunning)
        c->setBrowserApiUrl(closed, "ads");

    QSignalSpy ready(c, &Controller::qml_bit_info);
    c->getBitWindowInfo();
    QVERIFY(ready.wait(10000));
    // The extra 200 ms catches a late second emission, for example from a timed-out request that
    // answers after all.
    QTest::qWait(200);
    QCOMPARE(ready.size(), 1);
    // The second browser's record is empty exactly when its base was the closed port, which shows
    // it is asked even after the first browser fails.
    QCOMPARE(lastRequest(m_adsPort, "/api/v1/user/list").isEmpty(), !adsRunning);
}

void TestFingerprintBridge::proxySettingsOfEachBrowser()
{
    QVERIFY(list());
    QSignalSpy done(c, &Controller::qml_update_bitsetting_finished);
    // Default type and method produce the noproxy, method 2 body below, including the fixed
    // coreVersion.
    c->setBitBrowser(kBit1, 41001, "127.0.0.1");
    QVERIFY(done.wait(5000));
    QCOMPARE(lastRequest(m_bitPort, "/browser/update").value("body").toString(),
        QString(R"({"id":"%1","proxyMethod":2,"proxyType":"noproxy","host":"127.0.0.1","port":41001,)"
                R"("proxyUserName":"","proxyPassword":"","browserFingerPrint":{"coreVersion":"104"}})")
            .arg(kBit1));
    // The server's detail record confirms the port was stored, not just sent.
    QCOMPARE(detail(kBit1).value("port").toInt(), 41001);

    c->setBitBrowser(kBit1, 41002, "192.0.2.5", "socks5", 2);
    QVERIFY(done.wait(5000));
    QCOMPARE(detail(kBit1).value("proxyType").toString(), QString("socks5"));
    QCOMPARE(detail(kBit1).value("host").toString(), QString("192.0.2.5"));

    // The second browser takes a SOCKS5 configuration whatever the type and method asked for.
    c->setBitBrowser(kAds1, 41003, "127.0.0.1", "http", 1);
    QVERIFY(done.wait(5000));
    const QJsonObject update = lastRequest(m_adsPort, "/api/v1/user/update");
    QCOMPARE(update.value("method").toString(), QString("POST"));
    QCOMPARE(update.value("content_type").toString(), QString("application/json"));
    QCOMPARE(update.value("body").toString(),
        QString(R"({"user_id":"%1","user_proxy_config":{"proxy_soft":"other","proxy_type":"socks5",)"
                R"("proxy_host":"127.0.0.1","proxy_port":41003}})")
            .arg(kAds1));
    // One finished signal per setBitBrowser call, three in all.
    QCOMPARE(done.size(), 3);
}

void TestFingerprintBridge::secondBrowserWindowOnABoundPort()
{
    // Row 41001 is bound to a line whose ip is 203.0.113.77.
    bindPortToLine(kStartPort + 1, "203.0.113.77", "United States");
    QVERIFY(list());
    QSignalSpy done(c, &Controller::qml_update_bitsetting_finished);
    // After re-listing, the window on the bound port takes its local ip and country from the line,
    // not from the host passed here.
    c->setBitBrowser(kAds2, kStartPort + 1, "127.0.0.1");
    QVERIFY(done.wait(5000));
    QVERIFY(list());
    const BitWindowInfo *onPort = window(c->getBitWindowInfoList(), kAds2);
    QCOMPARE(onPort->qPort(), kStartPort + 1);
    QCOMPARE(onPort->qLocalIp(), QString("203.0.113.77"));
    QCOMPARE(onPort->qCountry(), QString("United States"));
    const BitWindowInfo *other = window(c->getBitWindowInfoList(), kAds1);
    QCOMPARE(other->qCountry(), QString());

    // Rows are matched by the line's ip, so only 41001 gets the allocation.
    c->setPortListAllocate("203.0.113.77", "Market JP");
    for (QObject *row : c->getPortInfoList()) {
        const auto *info = qobject_cast<PortInfo *>(row);
        QCOMPARE(info->qAllocate(), info->qPort() == kStartPort + 1 ? QString("Market JP") : QString());
    }
}

void TestFingerprintBridge::openAndClose_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("msg");
    // msg is the third argument of proxyClientMessage with code 102; fault rows make the server
    // refuse with that msg.
    QTest::newRow("first browser") << kBit1 << "" << true << "browser opened";
    QTest::newRow("first browser refuses") << kBit1 << "error" << false << "no licence";
    QTest::newRow("second browser") << kAds1 << "" << true << "success";
    QTest::newRow("second browser refuses") << kAds1 << "error" << false << "no licence";
    QTest::newRow("id in no list") << "zz-unknown"
                                   << "" << false << "User does not exist";
}

void TestFingerprintBridge::openAndClose()
{
    QFETCH(QString, id);
    QFETCH(QString, fault);
    QFETCH(bool, opened);
    QFETCH(QString, msg);
    QVERIFY(list());
    // Only ids that getBiteAdsType reports as "Bite" go to the first browser; every other id,
    // unknown ones included, takes the second browser's start path.
    const bool bit = c->getBiteAdsType(id) == "Bite";
    const QString openPath = bit ? "/browser/open" : "/api/v1/browser/start";
    if (!fault.isEmpty()) {
        control(bit ? m_bitPort : m_adsPort, "/__control/fault",
            { { "path", openPath }, { "mode", fault }, { "msg", msg }, { "count", 1 } });
    }
    QSignalSpy messages(c, &Controller::proxyClientMessage);
    c->openBitBrowserWindow(id);
    QVERIFY(messages.wait(5000));
    // The arguments of the first emission only.
    QCOMPARE(messages.first(), (QVariantList { 102, opened, msg }));
    if (bit) {
        QCOMPARE(lastRequest(m_bitPort, openPath).value("body").toString(),
            QString(R"({"id":"%1","loadExtensions":true,"extractIp":true})").arg(id));
        // Status is 1 after a successful open and stays 0 after a refusal.
        QCOMPARE(detail(id).value("status").toInt(), opened ? 1 : 0);
    } else {
        QCOMPARE(lastRequest(m_adsPort, openPath).value("user_id").toString(), id);
    }

    QSignalSpy closed(c, &Controller::qml_close_window_success);
    c->closeBitBrowserWindow(id);
    QVERIFY(closed.wait(5000));
    if (bit)
        QCOMPARE(detail(id).value("status").toInt(), 0);
}

void TestFingerprintBridge::cacheClearAndDetails()
{
    QVERIFY(list());
    // No signal marks completion, so QTRY polls the server's cache-clear counter.
    c->clearBitWindowCache(kBit3);
    QTRY_COMPARE(detail(kBit3).value("cacheClears").toInt(), 1);
    QCOMPARE(lastRequest(m_bitPort, "/cache/clear").value("body").toString(),
        QString(R"({"ids":["%1"]})").arg(kBit3));
    // The method name is used as it stands; only the outgoing body is checked.
    c->getBitWinodwDetails(kBit3);
    QTRY_COMPARE(lastRequest(m_bitPort, "/browser/detail").value("body").toString(),
        QString(R"({"id":"%1"})").arg(kBit3));
}

// Ids reach the browsers exactly as listed, whatever their characters; ids no browser hands out never leave.
void TestFingerprintBridge::idsTravelUnchanged()
{
    // The id mixes URL-reserved characters, a space, a percent escape and a non-ASCII letter. It
    // is in no listing, yet it is still sent and must arrive unchanged as user_id.
    const QString odd = "a&b=c%2d+e f#g\u00e9";
    QSignalSpy messages(c, &Controller::proxyClientMessage);
    c->openBitBrowserWindow(odd);
    QVERIFY(messages.wait(5000));
    QCOMPARE(lastRequest(m_adsPort, "/api/v1/browser/start").value("user_id").toString(), odd);

    // The reset leaves only the three following calls able to leave a record.
    control(m_adsPort, "/__control/reset");
    c->openBitBrowserWindow("line\nbreak");
    c->openBitBrowserWindow(QString(300, 'x'));
    c->openBitBrowserWindow(QString());
    QTest::qWait(300);
    // An empty object means none of the newline, 300-character or empty ids produced a start
    // request within 300 ms.
    QCOMPARE(lastRequest(m_adsPort, "/api/v1/browser/start"), QJsonObject());
}

void TestFingerprintBridge::notesAndSmallOperations()
{
    // init removed every note, so no window is marked yet.
    QVERIFY(!c->checkOperate());
    c->setconfigdata("finger", kBit1, "0");
    // A note of "0" does not count as marked.
    QVERIFY(!c->checkOperate());
    c->setconfigdata("finger", kAds1, "1");
    QVERIFY(c->checkOperate());
    // An unknown browser name gives "none".
    QCOMPARE(c->getBrowserApiUrl("num"), QString("none"));
    QVERIFY(c->checkBitExist("anything"));
    // Only http addresses with a host become a browser's base.
    c->setBrowserApiUrl("file:///etc/passwd", "ads");
    c->setBrowserApiUrl("not a url", "bit");
    // Rejected addresses leave the earlier bases unchanged.
    QCOMPARE(c->getBrowserApiUrl("ads"), QString("http://127.0.0.1:%1").arg(m_adsPort));
    QCOMPARE(c->getBrowserApiUrl("bit"), QString("http://127.0.0.1:%1").arg(m_bitPort));
}

QTEST_MAIN(TestFingerprintBridge)
#include "tst_fingerprint_bridge.moc"
