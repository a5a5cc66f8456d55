/*
 * Pins the two tables the controller uses to handle network replies. table() pairs reply paths
 * with handler names, and timeoutTable() pairs paths with time-out signal names. find and
 * findTimeout take a full request address, and the data rows show which parts of it count. Scheme,
 * host and port vary freely and a query is ignored, but letter case is not. A null result stands
 * for an address with no route.
 */
#include "controller/reply_routes.h"
#include "net/endpoints.h"

#include <QtTest>

class TestReplyRoutes : public QObject
{
    Q_OBJECT

private slots:
    void tableOrder();
    void routing_data();
    void routing();
    void timeoutOrder();
    void timeouts_data();
    void timeouts();
};

// The order of the rows is their meaning: pin it whole.
void TestReplyRoutes::tableOrder()
{
    // "/api/collect_remark" and "/api/collect_list" both sit before "/api/collect", whose path
    // begins each of them; the routing rows named "before collect" check that each still reaches
    // its own handler.
    const QStringList expected { "/client/conf/check_version", "/api/collect_remark", "/api/del_tl_ip",
        "/api/server/get_country", "/client/conf/config", "/client/user/login", "/client/user/logout",
        "/client/user/balance", "/api/set_port_session", "/api/put_tl", "/api/get_tl",
        "/api/freed_proxy_port", "/api/del_port_session", "/api/get_server_status", "/api/v2/get_line_list",
        "/api/get_area_v2", "/client/conf/checkip", "/api/sn_is_exist", "/api/user_set", "/client/msg/popup",
        "/client/msg/banner", "/client/ex/get_exchange", "/api/collect_list", "/api/collect", "/api_domain",
        "/client/log/install", "/client/log/operate", "/client/log/feedback", "/client/conf/support_la",
        "/client/user/register", "/client/user/forget", "/client/user/send_code", "/client/user/set_frozen",
        "/client/log/crash", "/api/v2/static_list", "/api/put_static", "/api/static_used",
        "/client/user/static_info", "/api/set_static_port", "/api/country_list", "/client/log/tiqu",
        "/api/del_static_used", "/api/static_renew", "/client/msg/notice", "/client/msg/read_notice",
        "/client/msg/del_notice", "/client/user/set_static", "/client/user/static_balance", "/browser/list",
        "/api/v1/user/list", "/browser/update", "/browser/open", "/cache/clear", "/browser/close",
        "/api/port_traffic" };
    QStringList paths;
    for (const ReplyRoute &r : ReplyRoutes::table())
        paths << QString::fromLatin1(r.path);
    // The count is checked first, so a missing or extra row is reported as such before the longer
    // list compare.
    QCOMPARE(paths.size(), 55);
    QCOMPARE(paths, expected);
}

void TestReplyRoutes::routing_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("handler");
    const QString api = "https://api.example.test";
    // Each longer path expects a handler different from the one for "/api/collect".
    QTest::newRow("collect_list before collect") << api + "/api/collect_list"
                                                 << "dealgetCollectList";
    QTest::newRow("collect") << api + "/api/collect"
                             << "dealgetCollectIp";
    QTest::newRow("collect_remark before collect") << api + "/api/collect_remark"
                                                   << "dealCollectRemark";
    QTest::newRow("del_static_used") << api + "/api/del_static_used"
                                     << "dealDelStaticUsed";
    QTest::newRow("static_used") << api + "/api/static_used"
                                 << "dealStaticUsed";
    QTest::newRow("set_static") << api + "/client/user/set_static"
                                << "dealSetStatic";
    QTest::newRow("static_info") << api + "/client/user/static_info"
                                 << "dealStaticInfo";
    QTest::newRow("login") << api + "/client/user/login"
                           << "dealLoginInfo";
    QTest::newRow("logout") << api + "/client/user/logout"
                            << "dealLoginOut";
    QTest::newRow("read_notice") << api + "/client/msg/read_notice"
                                 << "dealMsgRead";
    // "?x=1" after the path still routes to the config handler.
    QTest::newRow("query string does not matter") << api + "/client/conf/config?x=1"
                                                  << "dealConfig";
    // A local address with a port routes by its path just as a remote host does.
    QTest::newRow("local port session") << "http://127.0.0.1:8890/api/set_port_session"
                                        << "dealSetPortSession";
    // Neither of these two paths appears verbatim in table(), yet each must still reach a handler.
    QTest::newRow("second browser update") << "http://local:50325/api/v1/user/update"
                                           << "dealBrowserSettingUpdated";
    QTest::newRow("second browser stop") << "http://local:50325/api/v1/browser/stop"
                                         << "dealBrowserWindowClosed";
    QTest::newRow("port traffic") << "http://127.0.0.1:8890/api/port_traffic"
                                  << "dealPortTraffic";
    // An upper-case path gets no route.
    QTest::newRow("case matters") << api + "/CLIENT/USER/LOGIN"
                                  << "";
    QTest::newRow("unknown") << api + "/client/unknown"
                             << "";
}

void TestReplyRoutes::routing()
{
    QFETCH(QString, address);
    QFETCH(QString, handler);
    const ReplyRoute *route = ReplyRoutes::find(address);
    // A null route becomes an empty QString, which is what the "" rows expect.
    QCOMPARE(route ? QString::fromLatin1(route->handlerName) : QString(), handler);
}

void TestReplyRoutes::timeoutOrder()
{
    QStringList signalNames;
    for (const TimeoutRoute &r : ReplyRoutes::timeoutTable())
        signalNames << QString::fromLatin1(r.signalName);
    // All time-out signal names in table order, fourteen of them.
    const QStringList expected { "updateTimeout", "getConfigTimeout", "loginTimeout", "loginOutTimeout",
        "getUserIpNumsTimeout", "setPortSessionTimeout", "freePortTimeout", "freeOnePortTimeout",
        "getLineListTimeout", "getAreaListTimeout", "checkIpTimeout", "getServerStatusApiTimeout",
        "putTodayListApiTimeout", "getTodayListApiTimeout" };
    QCOMPARE(signalNames, expected);
    // A time-out can only hang on a request the client sends.
    for (const TimeoutRoute &r : ReplyRoutes::timeoutTable())
        QVERIFY2(endpoints::find(QString::fromLatin1(r.path)), r.path);
}

void TestReplyRoutes::timeouts_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("signalName");
    QTest::newRow("login") << "https://h/client/user/login"
                           << "loginTimeout";
    QTest::newRow("logout") << "https://h/client/user/logout"
                            << "loginOutTimeout";
    QTest::newRow("get_tl") << "https://h/api/get_tl"
                            << "getTodayListApiTimeout";
    // register has a reply route in table() but no time-out signal, so findTimeout answers null.
    QTest::newRow("no signal for register") << "https://h/client/user/register"
                                            << "";
    // A browser path on a local port has no time-out signal either.
    QTest::newRow("no signal for a browser post") << "http://127.0.0.1:54345/browser/list"
                                                  << "";
}

void TestReplyRoutes::timeouts()
{
    QFETCH(QString, address);
    QFETCH(QString, signalName);
    const TimeoutRoute *route = ReplyRoutes::findTimeout(address);
    QCOMPARE(route ? QString::fromLatin1(route->signalName) : QString(), signalName);
}

QTEST_APPLESS_MAIN(TestReplyRoutes)
#include "tst_reply_routes.moc"
