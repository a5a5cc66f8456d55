// The screens against Controller and the language files, read from their sources. QML finds a misspelt
// method or signal only when the line runs, and a missing text only when it shows; this finds both at once.
#include "controller/controller.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

QString sourceDir()
{
    // Source root from the environment variable when it is set, else the default built in at
    // compile time.
    return qEnvironmentVariable("KAVOLI_SOURCE_DIR", QStringLiteral(KAVOLI_SOURCE_DIR_DEFAULT));
}

QString readText(const QString &path)
{
    // An unreadable file gives an empty string, so a screen becomes empty text and a language file
    // an empty object, which everyLanguageHasEveryText then reports.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Line comments go; "//" inside an address ("http://") stays because a colon comes before it.
QString withoutComments(const QString &text)
{
    // The character before the "//" is captured and put back by \1. For example, "x: 1 // note"
    // becomes "x: 1 ". A "//" right after a quote is kept as well.
    static const QRegularExpression comment(QStringLiteral("(^|[^:\"])//[^\n]*"));
    return QString(text).replace(comment, QStringLiteral("\\1"));
}

// Every screen document by its path under qml/.
QMap<QString, QString> screens()
{
    QMap<QString, QString> out;
    const QString root = sourceDir() + "/qml/";
    QDirIterator it(root, { "*.qml" }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to qml/, such as "MainRec/MainListView.qml", and match the document
        // names in the rows below.
        out.insert(path.mid(root.size()), withoutComments(readText(path)));
    }
    return out;
}

QStringList captures(const QString &text, const QRegularExpression &re)
{
    QStringList out;
    // Gives group 1 of every match, in order and with repeats.
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

QStringList controllerCalls(const QString &text)
{
    // Only calls count: a Controller member read without "(" does not match.
    static const QRegularExpression call(QStringLiteral("\\bController\\.(\\w+)\\s*\\("));
    return captures(text, call);
}

// Signal names handled in Connections blocks whose target is Controller.
QStringList controllerHandlers(const QString &text)
{
    static const QRegularExpression target(QStringLiteral("target\\s*:\\s*Controller\\b"));
    // Both "function onX(" and "onX:" forms are taken; whichever group matched holds the name.
    static const QRegularExpression handler(
        QStringLiteral("(?:function\\s+on([A-Z]\\w*)\\s*\\(|\\bon([A-Z]\\w*)\\s*:)"));
    QStringList out;
    for (auto it = target.globalMatch(text); it.hasNext();) {
        // The block is taken to start at the nearest "{" before "target: Controller", which is the
        // Connections block's own brace.
        const int at = it.next().capturedStart();
        const int open = text.lastIndexOf(QLatin1Char('{'), at);
        int depth = 0, end = open;
        // Braces are counted from that opening brace until the depth returns to 0, so nested
        // handler bodies stay inside the block.
        for (; end < text.size(); ++end) {
            depth += text.at(end) == QLatin1Char('{') ? 1 : text.at(end) == QLatin1Char('}') ? -1 : 0;
            if (depth == 0)
                break;
        }
        const QString block = text.mid(open, end - open);
        for (auto h = handler.globalMatch(block); h.hasNext();) {
            const QRegularExpressionMatch m = h.next();
            QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            // QML handler names capitalise the signal's first letter, so onLoginStatus gives back
            // loginStatus.
            name[0] = name.at(0).toLower();
            out << name;
        }
    }
    return out;
}

QSet<QString> controllerMembers(QMetaMethod::MethodType wanted, bool anyKind)
{
    QSet<QString> out;
    const QMetaObject &meta = Controller::staticMetaObject;
    for (int i = 0; i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        // Overloads collapse into one name. anyKind takes signals, slots, invokables and
        // constructors alike.
        if (anyKind || m.methodType() == wanted)
            out.insert(QString::fromLatin1(m.name()));
    }
    return out;
}

// A document with the documents it uses (by type or singleton name), followed through.
QString withUsedDocuments(const QMap<QString, QString> &all, const QString &document)
{
    QHash<QString, QString> byName;
    // Maps base names to paths, such as MainListView to MainRec/MainListView.qml. If two files
    // share a base name, the one later in key order wins.
    for (auto it = all.begin(); it != all.end(); ++it)
        byName.insert(QFileInfo(it.key()).baseName(), it.key());
    // A capitalised name followed by "{" (a type in use) or "." (a singleton) counts as a use.
    // Names with no matching document are ignored.
    static const QRegularExpression use(QStringLiteral("\\b([A-Z]\\w*)\\s*(?:\\{|\\.)"));
    QSet<QString> seen { document };
    QStringList queue { document };
    QString text;
    // Breadth-first from the given document. seen keeps each document to a single pass, so
    // documents that use each other cannot loop, and the text holds every reached document once.
    while (!queue.isEmpty()) {
        const QString current = queue.takeFirst();
        text += all.value(current) + QLatin1Char('\n');
        for (const QString &name : captures(all.value(current), use)) {
            const QString path = byName.value(name);
            if (!path.isEmpty() && !seen.contains(path)) {
                seen.insert(path);
                queue << path;
            }
        }
    }
    return text;
}

struct LanguageFile
{
    QString path;
    QJsonObject texts;
};

QList<LanguageFile> languageFiles()
{
    QList<LanguageFile> out;
    // Both folders are scanned, without subfolders. A file that is not a JSON object gives an
    // empty object, which the language test rejects.
    for (const QString &dir : { sourceDir() + "/Language", sourceDir() + "/devservice/data/language" }) {
        QDirIterator it(dir, { "*.json" }, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            out << LanguageFile { path, QJsonDocument::fromJson(readText(path).toUtf8()).object() };
        }
    }
    return out;
}

QSet<QString> placeholders(const QString &text)
{
    // Only single digits are matched, so %10 counts as %1. Comparing sets ignores order and
    // repeats, so "%1 %1" matches "%1".
    static const QRegularExpression mark(QStringLiteral("(%\\d)"));
    const QStringList found = captures(text, mark);
    return QSet<QString>(found.begin(), found.end());
}

} // namespace

class TestScreenWiring : public QObject
{
    Q_OBJECT
    QMap<QString, QString> m_screens;

private slots:
    void initTestCase()
    {
        m_screens = screens();
        // Without main.qml the source folder is wrong. The message prints the folder that was
        // searched.
        QVERIFY2(m_screens.contains("main.qml"), qPrintable(sourceDir()));
    }

    void everyCallNamesAControllerMethod()
    {
        // Every method kind is taken, because QML can call slots, invokables and signals alike.
        const QSet<QString> members = controllerMembers(QMetaMethod::Method, true);
        QStringList wrong;
        for (auto it = m_screens.begin(); it != m_screens.end(); ++it) {
            for (const QString &name : controllerCalls(it.value())) {
                if (!members.contains(name))
                    wrong << it.key() + ": Controller." + name;
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));
    }

    void everyHandlerNamesAControllerSignal()
    {
        // Only signals, since a Connections handler can only answer a signal.
        const QSet<QString> signalNames = controllerMembers(QMetaMethod::Signal, false);
        QStringList wrong;
        int handlers = 0;
        for (auto it = m_screens.begin(); it != m_screens.end(); ++it) {
            for (const QString &name : controllerHandlers(it.value())) {
                ++handlers;
                if (!signalNames.contains(name))
                    wrong << it.key() + ": " + name;
            }
        }
        QVERIFY(handlers > 20); // the reader found the handlers at all
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));
    }

    // What each document (with the documents it uses) must call and handle.
    void documentUsesItsOperations_data()
    {
        // Each listed method must be called at least once, and each listed signal handled,
        // somewhere in the document or in the documents it uses. A non-empty skipReason turns a
        // shortfall into a skip.
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<QStringList>("handled");
        QTest::addColumn<QString>("skipReason");
        const QString elsewhere
            = QStringLiteral("built with the lines, ports, program-proxy and browser screens");
        // main.qml has two rows so a failure names the area that lost an operation.
        QTest::newRow("main: account, banners, languages")
            << "main.qml"
            << QStringList { "login", "loginOut", "getUesrIpNumber", "get_v1_popup", "getBanner",
                   "getMsgNoticeList", "resetProxy", "loadStartProxyDll", "init_language",
                   "searchLanguageList", "choiceLanguageList", "jumpUrl", "sendOperateLog", "getProperty" }
            << QStringList { "loginStatus", "loginOutStatus", "set_vip_user_popup", "updateStatus",
                   "qmlSign_bool_initActivityList", "qml_language_showlist", "qml_languageshow",
                   "qml_choice_language" }
            << QString();
        // Of the mode flags, "add program process" is read by nothing and a "load complete" flag does not
        // exist: the window sets neither.
        QTest::newRow("main: lines, ports, static, program proxy, browsers")
            << "main.qml"
            << QStringList { "getLineList", "getProxyServerInfo", "getTodayList", "getTodayProxyServerInfo",
                   "getCollectList", "getCountryInfo", "checkIp", "createPortInfoList", "setPortSession",
                   "setPortNSession", "setPortNumStr", "setStartPort", "getPortForwordList",
                   "setAllPortBindIp", "setAutoProxyPortSession", "getStaticLineList", "putStaticLineList",
                   "putStaticUsed", "getStaticLineInfo", "getLongStaticInfo", "checkLongIpOnline",
                   "goLoginTiqu", "sendLogTiqu", "downLoadArealistfile", "downLoadIsplistfile",
                   "downLoadZiplistfile", "downLoadTimeZonefile", "start_progrom_Proxy", "startThread",
                   "send_listen_port", "generate_Program_port", "setProgramPort", "setProgramStatus",
                   "getProgramAppInfo", "getBlackDomainInfo", "add_or_del_ProgramProcess", "delProgramExe",
                   "del_process_exe", "dealkillProgramExe", "check_IsHaveDriverApp", "check_ProgramDriver",
                   "check_ProgramDriverStatus", "clear_browser_cache", "sendWebRtc", "get_now_time_zone",
                   "saveConfigToFile", "readconfigdata", "setconfigdata", "setIsAutoProxy",
                   "setIsProxyRefresh", "setIsAllPortProxy", "setIsStopProgramProxy", "setIsTodayPort",
                   "setIsFavoritePort", "setIsTimer_to_getline", "setAutoclear", "setS5domain" }
            << QStringList { "getConfigStatus", "checkIpStatus", "proxyClientMessage", "getLineListStatus",
                   "setPutLotPortEnd", "setAutoProxysession", "setlocalProxyAndProxyInfo",
                   "setPortSessionStatus", "setPortSessionTimeout" }
            << QString();
        // A list view with no signals of its own to handle.
        QTest::newRow("MainListView")
            << "MainRec/MainListView.qml"
            << QStringList { "getLineList", "getProxyServerInfo", "get_order_ProxyServerInfo", "getTodayList",
                   "getTodayProxyServerInfo", "getFavoiteProxyInfo", "getCollectList",
                   "addLineToFavoriteList", "deleteFavoriteListLine", "getLongStaticInfo",
                   "getLongUsedStaticInfo", "getStaticLineList", "putStaticUsed", "getPortInfoList",
                   "getPortForwordList", "setPortNSession", "setAllPortBindIp", "setAllPortUserIPNum",
                   "checkIp", "checkIfTheIpIsUsedByProgram", "searchStateNameList", "searchCityNameList",
                   "searchIspList", "searchZipList", "getCountryInfo", "getLimitCountry", "getUesrIpNumber",
                   "getPortNum", "getStartPort", "getLocalIp", "getLocalPort", "getApiIp", "getProgramStatus",
                   "getIsLogin", "setIsProxyRefresh", "getRechargeUrl", "readconfigdata", "setconfigdata",
                   "sendLogTiqu", "sendOperateLog", "jumpUrl", "getProperty" }
            << QStringList() << QString();
        QTest::newRow("Login") << "Login.qml"
                               << QStringList { "login", "resetProxy", "jumpUrl", "getProperty" }
                               << QStringList { "loginStatus" } << QString();
        QTest::newRow("Register") << "Register.qml"
                                  << QStringList { "registerUrl", "sendCodeUrl", "setEmailCode",
                                         "checkRegExpIsMatch", "checkSpecailText", "getEmail_switch",
                                         "sendOperateLog", "getProperty" }
                                  << QStringList { "qml_register_status", "qml_getEmailCode" } << QString();
        QTest::newRow("ForgotPasswd")
            << "ForgotPasswd.qml"
            << QStringList { "forgetPasswordUrl", "sendCodeUrl", "setEmailCode", "checkRegExpIsMatch",
                   "checkSpecailText", "login", "sendOperateLog", "getProperty" }
            << QStringList { "qml_forgetPasswd_status", "qml_getEmailCode" } << QString();
        QTest::newRow("Setting: general")
            << "Setting.qml" << QStringList { "freeProxyPort", "getLocalIp", "getProperty" }
            << QStringList { "freePortStatus", "freeOnePortStatus", "qml_clearList" } << QString();
        QTest::newRow("Setting: ports and fingerprint browsers")
            << "Setting.qml"
            << QStringList { "getPortForwordList", "freeOneProxyPort", "get_free_PortNum", "set_free_PortNum",
                   "setFreeOwnIp", "setPortListAllocate", "getBitWindowInfo", "getBitWindowInfoPopupList",
                   "setBitBrowser", "checkOperate" }
            << QStringList { "qml_get_use_ip_info", "qml_bool_bit_health" } << QString();
        // Sign-in stays with the sign-in form: the update sheet has no sign-in of its own.
        QTest::newRow("Update") << "Update.qml"
                                << QStringList { "downloadUpdateFile", "getUpdateFileName", "getShowVersion",
                                       "runProgrameByName", "getIsLogin", "sendInstallLog", "sendOperateLog",
                                       "getProperty" }
                                << QStringList { "sendDownloadUpdatePraProgress", "sendDownloadFileSuccess" }
                                << QString();
        QTest::newRow("MsgCenterForm")
            << "MsgCenterForm.qml"
            << QStringList { "getMsgCenterListInfo", "msgRead", "msgDelete", "addMsgDeleteIds",
                   "removeMsgDeleteId", "clearMsgDeleteIds", "getMsgDeleteIds", "checkDeleteIsEmpty",
                   "checkMsgListIsNoRead", "jumpUrl", "getProperty" }
            << QStringList { "qml_message", "qml_read_all_msg", "qml_delete_success" } << QString();
        QTest::newRow("Feedback") << "Feedback.qml"
                                  << QStringList { "sendFeedbackLog", "getHelpUrl", "getfeekback_email",
                                         "getfeekback_telegram", "jumpUrl", "getProperty" }
                                  << QStringList() << QString();
        QTest::newRow("LevelInfo") << "LevelInfo.qml"
                                   << QStringList { "getLevelNum", "getTotal_money", "getInviterUrl",
                                          "jumpUrl" }
                                   << QStringList() << QString();
        QTest::newRow("Tips") << "Tips.qml" << QStringList { "getOfficalWebSit", "jumpUrl", "getProperty" }
                              << QStringList() << QString();
        QTest::newRow("VipUserPopup") << "VipUserPopup.qml" << QStringList { "jumpUrl", "sendOperateLog" }
                                      << QStringList() << QString();
        // Lists only getProperty, the one Controller call this document must make.
        QTest::newRow("UiConfigDefault")
            << "Config/UiConfigDefault.qml" << QStringList { "getProperty" } << QStringList() << QString();
        QTest::newRow("DetailsForm") << "DetailsForm.qml"
                                     << QStringList { "get_LongIp_renew", "set_Static_Used", "getRechargeUrl",
                                            "readconfigdata", "setconfigdata", "jumpUrl", "getProperty" }
                                     << QStringList { "qml_get_detail_Tamselinfo" } << QString();
        QTest::newRow("FingerBrowser")
            << "FingerBrowser.qml"
            << QStringList { "getBitWindowInfo", "getBitWindowInfoList", "getLanguageCode", "setconfigdata",
                   "deleteconfignodedata", "sendOperateLog", "jumpUrl", "getProperty" }
            << QStringList { "qml_bit_info" } << QString();
        QTest::newRow("PopupTips") << "PopupTips.qml"
                                   << QStringList { "check_ProgramDriver", "check_ProgramDriverStatus",
                                          "start_progrom_Proxy", "loadStartProxyDll", "getOfficalWebSit",
                                          "jumpUrl", "getProperty" }
                                   << QStringList() << QString();
        QTest::newRow("DTCombox2") << "Combox/DTCombox2.qml"
                                   << QStringList { "getProgramPort", "getProgramStatus" } << QStringList()
                                   << QString();
        QTest::newRow("DTCombox3") << "Combox/DTCombox3.qml" << QStringList { "getProperty" } << QStringList()
                                   << QString();
        QTest::newRow("Delete_IP_Form")
            << "Delete_IP_Form.qml" << QStringList { "batchDeleteTodayList", "getBatchIP", "getProperty" }
            << QStringList() << QString();
        // No Controller member shows a message box: the form says itself whether the remark was saved.
        QTest::newRow("Remark_Information")
            << "Remark_Information.qml" << QStringList { "setFavoritesRemark", "getProperty" }
            << QStringList() << QString();
    }
    void documentUsesItsOperations()
    {
        QFETCH(QString, document);
        QFETCH(QStringList, methods);
        QFETCH(QStringList, handled);
        QFETCH(QString, skipReason);
        // A row with a skip reason is skipped while the document is missing or any of its methods
        // is not yet called. Once all are called, the row is checked in full below.
        if (!skipReason.isEmpty()) {
            const QString text
                = m_screens.contains(document) ? withUsedDocuments(m_screens, document) : QString();
            const QStringList calls = controllerCalls(text);
            bool all = !text.isEmpty();
            for (const QString &m : methods)
                all = all && calls.contains(m);
            if (!all)
                QSKIP(qPrintable(document + ": " + skipReason));
        }
        // Fails with the document's name when it does not exist under qml/.
        QVERIFY2(m_screens.contains(document), qPrintable(document));
        const QString text = withUsedDocuments(m_screens, document);
        const QStringList calls = controllerCalls(text);
        const QStringList handlers = controllerHandlers(text);
        QStringList missing;
        // Every missing call and handler is gathered first, so one failure lists them all.
        for (const QString &m : methods) {
            if (!calls.contains(m))
                missing << "calls " + m;
        }
        for (const QString &s : handled) {
            if (!handlers.contains(s))
                missing << "handles " + s;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(document + ": " + missing.join(", ")));
    }

    // Every text a screen asks for exists, as a non-empty string, in every shipped and served language,
    // with the same %1 placeholders as in English.
    void everyLanguageHasEveryText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("texts");
        const QList<LanguageFile> files = languageFiles();
        // Both folders together must give at least seven files, so a wrong path cannot pass with
        // nothing to check.
        QVERIFY(files.size() >= 7);
        for (const LanguageFile &file : files)
            QTest::newRow(qPrintable(QFileInfo(file.path).fileName())) << file.path << file.texts;
    }
    void everyLanguageHasEveryText()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, texts);
        QVERIFY2(!texts.isEmpty(), qPrintable(path + " is no JSON object"));
        // The English file is the reference for placeholders. A key missing there gives an empty
        // set, so the other language must then have no placeholders either.
        const QJsonObject english
            = QJsonDocument::fromJson(readText(sourceDir() + "/Language/en_20240826.json").toUtf8()).object();
        // Only calls with two literal strings match; a uid or key built at run time is not
        // checked.
        static const QRegularExpression use(QStringLiteral("\\bLang\\.t\\(\"([^\"]+)\",\\s*\"([^\"]+)\"\\)"));
        QStringList wrong;
        int uses = 0;
        for (auto it = m_screens.begin(); it != m_screens.end(); ++it) {
            for (auto m = use.globalMatch(it.value()); m.hasNext();) {
                const QRegularExpressionMatch match = m.next();
                ++uses;
                const QString uid = match.captured(1), key = match.captured(2);
                // Texts are nested by uid, then by key.
                const QJsonValue value = texts.value(uid).toObject().value(key);
                const QString where = it.key() + ": " + uid + "/" + key;
                // A value of only whitespace counts as missing.
                if (!value.isString() || value.toString().trimmed().isEmpty())
                    wrong << where + " missing";
                else if (placeholders(value.toString())
                    != placeholders(english.value(uid).toObject().value(key).toString()))
                    wrong << where + " placeholders differ from English";
            }
        }
        // More than 100 matches shows the pattern still finds the calls at all.
        QVERIFY(uses > 100);
        // A screen that asks for the same text twice would otherwise report it twice.
        wrong.removeDuplicates();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));
    }
};

QTEST_GUILESS_MAIN(TestScreenWiring)
#include "tst_screen_wiring.moc"
