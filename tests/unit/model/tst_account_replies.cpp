// Sign-in, configuration and update answers turned into what the screens read.
#include "model/account_reply.h"
#include "model/image_cache.h"
#include "model/json_value.h"
#include "model/remote_config.h"
#include "model/update_info.h"
#include "model/user_info.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

// Invalid JSON gives a null document whose object() is empty, so a typo in a test text shows up as
// missing keys.
static QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

class TestAccountReplies : public QObject
{
    Q_OBJECT
private slots:
    void replyCodeForms_data();
    void replyCodeForms();
    void balanceText_data();
    void balanceText();
    void signInReply();
    void signInDefaults();
    void configReplacesOrKeeps();
    void configWithoutOptionalKeys();
    void iconLinks();
    void officeSite_data();
    void officeSite();
    void cacheFileName_data();
    void cacheFileName();
    void displaySourcePrefersCachedFile();
    void updateInfoFill_data();
    void updateInfoFill();
};

void TestAccountReplies::replyCodeForms_data()
{
    QTest::addColumn<QByteArray>("envelope");
    QTest::addColumn<int>("code");
    QTest::newRow("number") << QByteArray(R"({"code":0})") << 0;
    QTest::newRow("failure number") << QByteArray(R"({"code":1})") << 1;
    // A reply without "code" counts as success, 0.
    QTest::newRow("missing reads as success") << QByteArray(R"({"msg":"x"})") << 0;
    QTest::newRow("numeric string") << QByteArray(R"({"code":"1"})") << 1;
    QTest::newRow("string zero") << QByteArray(R"({"code":"0"})") << 0;
    QTest::newRow("string two") << QByteArray(R"({"code":"2"})") << 2;
    // Numeric strings are read with surrounding spaces ignored: " -1 " gives -1.
    QTest::newRow("string minus one") << QByteArray(R"({"code":" -1 "})") << -1;
    // Anything that is not a whole number in int range reads as kUnreadableReplyCode: a word, an
    // empty string, a fraction, null, a bool, or 1e12, which lies beyond int.
    QTest::newRow("word is no success") << QByteArray(R"({"code":"fail"})") << json::kUnreadableReplyCode;
    QTest::newRow("empty string") << QByteArray(R"({"code":""})") << json::kUnreadableReplyCode;
    QTest::newRow("fraction") << QByteArray(R"({"code":0.5})") << json::kUnreadableReplyCode;
    QTest::newRow("null") << QByteArray(R"({"code":null})") << json::kUnreadableReplyCode;
    QTest::newRow("bool") << QByteArray(R"({"code":false})") << json::kUnreadableReplyCode;
    QTest::newRow("huge") << QByteArray(R"({"code":1e12})") << json::kUnreadableReplyCode;
}

void TestAccountReplies::replyCodeForms()
{
    QFETCH(QByteArray, envelope);
    QFETCH(int, code);
    QCOMPARE(json::replyCode(QJsonDocument::fromJson(envelope).object()), code);
}

void TestAccountReplies::balanceText_data()
{
    QTest::addColumn<QJsonValue>("balance");
    QTest::addColumn<QString>("shown");
    // formatBalance shows at most three decimals and no trailing zeros after the point.
    QTest::newRow("integer") << QJsonValue(3) << "3";
    QTest::newRow("two decimals") << QJsonValue(2.75) << "2.75";
    QTest::newRow("one decimal") << QJsonValue(0.1) << "0.1";
    QTest::newRow("trailing zero") << QJsonValue(12.5) << "12.5";
    // 12.0 loses its ".0" while 10 and 100 keep their zeros, so only zeros after a point are
    // trimmed.
    QTest::newRow("whole with zeros") << QJsonValue(12.0) << "12";
    QTest::newRow("ten") << QJsonValue(10) << "10";
    QTest::newRow("hundred") << QJsonValue(100) << "100";
    QTest::newRow("zero") << QJsonValue(0) << "0";
    // 1.23456 rounds to three decimals as 1.235.
    QTest::newRow("rounded to three") << QJsonValue(1.23456) << "1.235";
    // A numeric string is read too: "7.500" shows as 7.5.
    QTest::newRow("string") << QJsonValue("7.500") << "7.5";
    // A missing value and a non-numeric string both show "0".
    QTest::newRow("missing") << QJsonValue() << "0";
    QTest::newRow("garbage") << QJsonValue("abc") << "0";
    // -0.0001 rounds to zero and shows as "0", with no minus sign.
    QTest::newRow("tiny negative") << QJsonValue(-0.0001) << "0";
}

void TestAccountReplies::balanceText()
{
    QFETCH(QJsonValue, balance);
    QFETCH(QString, shown);
    QCOMPARE(formatBalance(balance), shown);
}

void TestAccountReplies::signInReply()
{
    // parse reads session_id and the links from the top level and the account fields from inside
    // "info".
    const SignInReply reply = SignInReply::parse(object(R"({
        "session_id":"s-1","jump_use":"Welcome","inviter_url":"https://w.example/inv","level_popup":"https://r.example/l/v2.png",
        "pay_url":{"isp":"https://pay/isp","agent":"https://pay/agent","static":"https://pay/static"},
        "info":{"areas":["US","DE"],"username":"demo","email":"demo@kavoli.test","pwd":"p9","balance":2.75,
                "uid":"42","level":3,"total_money":120,"right_popup_cycle":30}})"));
    QCOMPARE(reply.sessionId, QStringLiteral("s-1"));
    // The areas array is joined with commas: ["US","DE"] gives "US,DE".
    QCOMPARE(reply.areas, QStringLiteral("US,DE"));
    QCOMPARE(reply.userName, QStringLiteral("demo"));
    QCOMPARE(reply.email, QStringLiteral("demo@kavoli.test"));
    QCOMPARE(reply.pwd, QStringLiteral("p9"));
    // The balance is kept as text in ipNums, formatted as formatBalance does: 2.75 gives "2.75".
    QCOMPARE(reply.ipNums, QStringLiteral("2.75"));
    // uid arrives as the string "42" and is read as the number 42.
    QCOMPARE(reply.uid, 42);
    QCOMPARE(reply.level, 3);
    QCOMPARE(reply.totalMoney, 120);
    QCOMPARE(reply.payIsp, QStringLiteral("https://pay/isp"));
    QCOMPARE(reply.payAgent, QStringLiteral("https://pay/agent"));
    QCOMPARE(reply.payStatic, QStringLiteral("https://pay/static"));
    QCOMPARE(reply.inviterUrl, QStringLiteral("https://w.example/inv"));
    QCOMPARE(reply.levelPopupUrl, QStringLiteral("https://r.example/l/v2.png"));
    // right_popup_cycle 30 is kept as the text "30".
    QCOMPARE(reply.popupTime, QStringLiteral("30"));
    QCOMPARE(reply.jumpUse, QStringLiteral("Welcome"));

    UserInfo &user = *UserInfo::instance();
    // The typed password is set first to show that applyTo leaves it alone.
    user.setPassword(QStringLiteral("typed"));
    reply.applyTo(user);
    QCOMPARE(user.getSessionId(), QStringLiteral("s-1"));
    QCOMPARE(user.getUid(), 42);
    QCOMPARE(user.getIpNums(), QStringLiteral("2.75"));
    // The reply's pwd goes to a separate field; getPassword still gives what the user typed.
    QCOMPARE(user.getPwd(), QStringLiteral("p9"));
    QCOMPARE(user.getPassword(), QStringLiteral("typed"));
    // clearSession empties the session id, user name, password and uid but keeps the email.
    user.clearSession();
    QCOMPARE(user.getSessionId(), QString());
    QCOMPARE(user.getUserName(), QString());
    QCOMPARE(user.getPassword(), QString());
    QCOMPARE(user.getUid(), 0);
    QCOMPARE(user.getEmail(), QStringLiteral("demo@kavoli.test"));
}

void TestAccountReplies::signInDefaults()
{
    const SignInReply reply
        = SignInReply::parse(object(R"({"session_id":"s","level_popup":"","info":{"areas":""}})"));
    // Without right_popup_cycle the popup time defaults to "10".
    QCOMPARE(reply.popupTime, QStringLiteral("10"));
    // An empty areas string gives an empty text, a missing balance gives "0" and a missing uid
    // gives 0.
    QCOMPARE(reply.areas, QString());
    QCOMPARE(reply.levelPopupUrl, QString());
    QCOMPARE(reply.ipNums, QStringLiteral("0"));
    QCOMPARE(reply.uid, 0);
}

void TestAccountReplies::configReplacesOrKeeps()
{
    // defaults builds the data links from the first base address and the guide pages from the
    // second.
    RemoteLinks links = RemoteLinks::defaults("https://dl.example", "https://www.example");
    QCOMPARE(links.zipUrl, QStringLiteral("https://dl.example/files/json/postal1665715217.json"));
    QCOMPARE(links.staticProxyGuide, QStringLiteral("https://www.example/help/user_guide/2.html"));
    links.apply(
        object(R"({"s5_help_url":"https://h","website":"https://site.example","area_json":"https://a.json",
        "isp_json":"https://i.json","postal_json":"https://p.json","email":"help@x","telegram":"@x","country_code_url":"https://cc",
        "email_switch":"1","s5_domain":"s5.example","flush_country":120,"flush_today":"60",
        "adsbrowserhelp":"https://ads","bitebrowserhelp":"https://bit",
        "help":{"isp_proxy_help":"g4","program_proxy_help":"g17","auto_proxy_help":"g16","multi_port_help":"g5",
                "static_residential_proxy_help":"g2"}})"));
    QCOMPARE(links.helpUrl, QStringLiteral("https://h"));
    QCOMPARE(links.officialWebSite, QStringLiteral("https://site.example"));
    QCOMPARE(links.areaUrl, QStringLiteral("https://a.json"));
    // postal_json replaces the default zipUrl.
    QCOMPARE(links.zipUrl, QStringLiteral("https://p.json"));
    QCOMPARE(links.feedbackTelegram, QStringLiteral("@x"));
    QCOMPARE(links.s5Domain, QStringLiteral("s5.example"));
    // flush_country as a number and flush_today as a string are both read as ints.
    QCOMPARE(links.proxyListRefresh, 120);
    QCOMPARE(links.todayListRefresh, 60);
    // The guide links come from the nested "help" object.
    QCOMPARE(links.programProxyGuide, QStringLiteral("g17"));
    QCOMPARE(links.staticProxyGuide, QStringLiteral("g2"));
    QCOMPARE(links.byteBrowserHelp, QStringLiteral("https://bit"));

    // A second answer with empty texts keeps what may only be replaced by non-empty values.
    links.apply(object(
        R"({"s5_help_url":"","website":"","email":"","telegram":"","country_code_url":"","s5_domain":""})"));
    QCOMPARE(links.helpUrl, QStringLiteral("https://h"));
    QCOMPARE(links.officialWebSite, QStringLiteral("https://site.example"));
    QCOMPARE(links.feedbackEmail, QStringLiteral("help@x"));
    QCOMPARE(links.countryCodeUrl, QStringLiteral("https://cc"));
    QCOMPARE(links.s5Domain, QStringLiteral("s5.example"));
    // emailSwitch is not among the kept fields: a reply without email_switch sets it empty.
    QCOMPARE(links.emailSwitch, QString());
}

void TestAccountReplies::configWithoutOptionalKeys()
{
    RemoteLinks links = RemoteLinks::defaults("https://dl.example", "https://www.example");
    links.apply(object(R"({"area_json":"https://a.json","flush_country":0})"));
    // flush_country 0 falls back to 900, and a missing flush_today falls back to 600.
    QCOMPARE(links.proxyListRefresh, 900);
    QCOMPARE(links.todayListRefresh, 600);
    // Without postal_json and isp_json these links are set empty rather than kept, the default
    // zipUrl included.
    QCOMPARE(links.zipUrl, QString());
    QCOMPARE(links.ispUrl, QString());
    // No "help" object: the guides are replaced by empty texts.
    QCOMPARE(links.ispProxyGuide, QString());
    QCOMPARE(links.portForwardGuide, QString());
}

void TestAccountReplies::iconLinks()
{
    // ids may be numbers or numeric strings, and an entry with empty images is still listed.
    const QVector<IconRecord> icons = parseIconList(object(R"({"icon_list":[
        {"id":1,"img":"https://r/i1.png","img_grey":"https://r/i1g.png","url":"https://invite"},
        {"id":"4","img":"https://r/i4.png","img_grey":"https://r/i4g.png","url":"https://help"},
        {"id":9,"img":"","img_grey":"","url":"https://ignored"}]})"));
    QCOMPARE(icons.size(), 3);
    QCOMPARE(icons[1].id, 4);
    QCOMPARE(icons[0].imgGrey, QStringLiteral("https://r/i1g.png"));
    RemoteLinks links;
    // applyIconLink picks the link field by id: 1 sets inviteReturnWeb and 4 sets helpWeb, while 9
    // sets neither of the fields checked.
    for (const IconRecord &icon : icons)
        links.applyIconLink(icon.id, icon.url);
    QCOMPARE(links.inviteReturnWeb, QStringLiteral("https://invite"));
    QCOMPARE(links.helpWeb, QStringLiteral("https://help"));
    QCOMPARE(links.proxyWeb, QString());
    QCOMPARE(links.mealPayWeb, QString());
}

void TestAccountReplies::officeSite_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("shown");
    // officeSite drops the scheme and keeps host and path; a text without a scheme, or an empty
    // one, gives an empty result.
    QTest::newRow("https") << "https://www.kavoli.example"
                           << "www.kavoli.example";
    QTest::newRow("with path") << "http://a.example/x/y"
                               << "a.example/x/y";
    QTest::newRow("no scheme") << "www.kavoli.example"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestAccountReplies::officeSite()
{
    QFETCH(QString, site);
    QFETCH(QString, shown);
    QCOMPARE(::officeSite(site), shown);
}

void TestAccountReplies::cacheFileName_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    // fileNameOf keeps the last part of the address when that part holds a dot.
    QTest::newRow("image") << "https://res.example/icon/a1.png"
                           << "a1.png";
    // No dot, an empty address, a trailing slash, ".." or a backslash all give an empty name.
    QTest::newRow("no dot") << "nothing-here"
                            << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("trailing slash") << "https://res.example/icon/"
                                    << "";
    QTest::newRow("parent folder") << "https://res.example/icon/.."
                                   << "";
    QTest::newRow("backslash") << "https://res.example/..\\..\\x.png"
                               << "";
}

void TestAccountReplies::cacheFileName()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    QCOMPARE(imagecache::fileNameOf(address), name);
    // localPath joins the folder and the name, and is empty whenever the name is empty.
    QCOMPARE(imagecache::localPath("/data/icon", address), name.isEmpty() ? QString() : "/data/icon/" + name);
}

void TestAccountReplies::displaySourcePrefersCachedFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("grey.png");
    // With no file yet, the remote address is shown.
    QCOMPARE(imagecache::displaySource(path, "https://r/grey.png"), QStringLiteral("https://r/grey.png"));
    QFile empty(path);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    // A file of zero bytes still counts as absent.
    QCOMPARE(imagecache::displaySource(path, "https://r/grey.png"), QStringLiteral("https://r/grey.png"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.write("png");
    empty.close();
    // Once the file has bytes, its file URL is shown instead of the address.
    QCOMPARE(imagecache::displaySource(path, "https://r/grey.png"), QUrl::fromLocalFile(path).toString());
    QVERIFY(imagecache::displaySource(path, {}).startsWith("file:///"));

    int downloads = 0;
    // The file already has bytes, so ensureCached returns its path without calling the downloader.
    const QString cached = imagecache::ensureCached(
        dir.path(), "https://r/grey.png", [&](const QString &, const QString &) { ++downloads; });
    QCOMPARE(cached, path);
    QCOMPARE(downloads, 0);
    // No picture named (an empty level pop-up): no path and no download.
    QCOMPARE(imagecache::ensureCached(
                 dir.path(), QString(), [&](const QString &, const QString &) { ++downloads; }),
        QString());
    QCOMPARE(downloads, 0);
    // A new picture is fetched into the folder, created when missing.
    const QString fresh = imagecache::ensureCached(
        dir.filePath("icon"), "https://r/new.png", [&](const QString &, const QString &target) {
            ++downloads;
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("png");
        });
    // The target is the folder plus the name taken from the address.
    QCOMPARE(fresh, dir.filePath("icon/new.png"));
    QCOMPARE(downloads, 1);
    QVERIFY(imagecache::isHaveFile(fresh));
}

void TestAccountReplies::updateInfoFill_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("force");
    QTest::addColumn<qint64>("size");
    // Only the text "true" forces an update, and a JSON true reads as false; size may be a number
    // or a numeric string, and a missing size gives -1.
    QTest::newRow("text true") << R"({"force_update":"true","size":1024})" << true << qint64(1024);
    QTest::newRow("json true") << R"({"force_update":true})" << false << qint64(-1);
    QTest::newRow("text false") << R"({"force_update":"false","size":"77"})" << false << qint64(77);
}

void TestAccountReplies::updateInfoFill()
{
    QFETCH(QString, json);
    QFETCH(bool, force);
    QFETCH(qint64, size);
    QJsonObject data = object(json.toUtf8());
    // These fields are the same on every row, so only force and size differ between rows.
    data.insert("desc", "Fixes");
    data.insert("version", "123");
    data.insert("show_version", "1.2.3");
    data.insert("download_path", "/files/app");
    data.insert("down_url", "https://dl.example/app.exe");
    data.insert("exec_type", "exe");
    data.insert("md5", "ABCDEF");
    UpdateInfo &info = *UpdateInfo::instance();
    info.fill(data);
    QCOMPARE(info.getForceUpate(), force);
    QCOMPARE(info.getSize(), size);
    QCOMPARE(info.getVersion(), QStringLiteral("123"));
    QCOMPARE(info.getShowVersion(), QStringLiteral("1.2.3"));
    QCOMPARE(info.getDownUrl(), QStringLiteral("https://dl.example/app.exe"));
    QCOMPARE(info.getExec_type(), QStringLiteral("exe"));
    QCOMPARE(info.getDownloadPath(), QStringLiteral("/files/app"));
    QCOMPARE(info.getDesc(), QStringLiteral("Fixes"));
    // md5 is kept in lower case: "ABCDEF" reads back as "abcdef".
    QCOMPARE(info.getMd5(), QStringLiteral("abcdef"));
}

QTEST_GUILESS_MAIN(TestAccountReplies)
#include "tst_account_replies.moc"
