#pragma once

// Stands in for Controller behind the QML name "Controller" while the screens are tested on their own:
// the same invokable names, argument lists and signals the screens use, with canned data. It records
// every call the screens make ("name(arg|arg|...)") and answers only when the test tells it to, so a test
// sees the screen both while it waits and after the answer.

#include "model/port_info.h"
#include "model/proxy_server_info.h"
#include "model/static_balance.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariant>

// The three texts of a country of the flag list, as CountryInfo offers them.
class FakeCountry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString qCode MEMBER code CONSTANT)
    Q_PROPERTY(QString qName MEMBER name CONSTANT)
    Q_PROPERTY(QString qPath MEMBER path CONSTANT)
public:
    // The shown name puts the code in brackets before the country name, so ("US", "United States")
    // becomes "[US] United States"; path stays empty.
    FakeCountry(const QString &c, const QString &n, QObject *parent)
        : QObject(parent)
        , code(c)
        , name(QStringLiteral("[%1] %2").arg(c, n))
    { }
    // qCode is the text getCountryInfo() filters on.
    QString code;
    QString name;
    QString path;
};

class FakeController : public QObject
{
    Q_OBJECT
public:
    explicit FakeController(QObject *parent = nullptr);

    // Back to the canned catalogue, a port table of 10000..10011 with two bound ports, no lines, no calls.
    void reset();
    // Answers the pending extraction the way the line reply handler does: fills the list, then reports.
    void answerLines(int count);
    // Answers the pending binding: on success the port holds the line and the line leaves the list.
    void answerBinding(bool success, const QString &message);
    // Answers the most recent freeOneProxyPort call found in the log, marking that port unused and
    // clearing its line type on success.
    void answerRelease(bool success);
    // On success every port is marked unused; the signal carries an empty message either way.
    void answerReleaseAll(bool success);
    // Counts log entries that start with prefix.
    int countCalls(const QString &prefix) const;

    // One "name(arg|arg|...)" entry per recorded call, in call order; reset() empties it.
    QStringList calls;
    // Filled by answerLines() and handed out by getProxyServerInfo(); a line leaves it once
    // answerBinding() has handled it.
    QList<QObject *> lines;
    // Ports 10000 to 10011 after reset(), so getPortNum() reports 12.
    QList<QObject *> ports;
    // Built once in the constructor and left alone by reset().
    QList<QObject *> countries;
    // Also returned by getApiIp() and readable by the screens; a test may change it.
    QString localIp = QStringLiteral("192.168.7.20");
    // The INI store as the screens read and write it; survives reset(), as the file survives a restart.
    QHash<QString, QString> config;

    // ---- what the screens call ----
    Q_INVOKABLE bool getIsLogin() const { return true; }
    Q_INVOKABLE int requestTimeoutMs() const { return 50000; }
    Q_INVOKABLE QString getLocalIp() const { return localIp; }
    Q_INVOKABLE int getProgramStatus() const { return programStatus; }
    Q_INVOKABLE int getProgramPort() const { return 0; }
    Q_INVOKABLE int getLevelNum() const { return 3; }
    Q_INVOKABLE QString getRechargeUrl() const { return QStringLiteral("https://kavoli.test/recharge"); }
    Q_INVOKABLE QString getOfficalWebSit() const { return QStringLiteral("https://kavoli.test"); }
    Q_INVOKABLE QString getHelpUrl() const { return QStringLiteral("https://kavoli.test/help"); }
    Q_INVOKABLE QString getInviterUrl() const { return QString(); }
    Q_INVOKABLE QString getPortForwardGuideWeb() const { return QString(); }
    Q_INVOKABLE QString getfeekback_telegram() const { return QString(); }
    Q_INVOKABLE QString getUserForgotPasswd() const { return QString(); }
    // Logged so a test can check the exact address a screen opened.
    Q_INVOKABLE void jumpUrl(QString url) { record("jumpUrl", { url }); }
    // The texts' loader: the shipped language files beside the test programs, nothing configured.
    Q_INVOKABLE QString installFolder() const;
    // Always an empty string, whatever is asked.
    Q_INVOKABLE QString getProperty(QString, QString) const { return QString(); }

    Q_INVOKABLE QList<QObject *> getCountryInfo(QString value);
    // Only logged; no flag data is produced.
    Q_INVOKABLE void getCountryFlag() { record("getCountryFlag", {}); }
    Q_INVOKABLE QStringList searchStateNameList(QString countryCode, QString sName);
    Q_INVOKABLE QStringList searchCityNameList(QString countrycode, QString stateCode, QString cName);
    Q_INVOKABLE QStringList searchIspList(QString mCountry, QString cName);
    Q_INVOKABLE QStringList searchZipList(QString mCountry, QString cName);

    Q_INVOKABLE void getLineList(QString countryName, QString stateName, QString cityName, QString zipNum,
        QString isp, QString startIp, QString endIp, int num);
    // Returns the list's own pointers, so a later sort or answer shows up on the screen's next
    // fetch.
    Q_INVOKABLE QList<QObject *> getProxyServerInfo() const { return lines; }
    Q_INVOKABLE void get_order_ProxyServerInfo(bool ordertype, int typeinfo);

    Q_INVOKABLE QList<QObject *> getPortInfoList() const { return ports; }
    Q_INVOKABLE void setIsTodayPort(bool value) { record("setIsTodayPort", { value }); }
    Q_INVOKABLE void setIsFavoritePort(bool value) { record("setIsFavoritePort", { value }); }
    Q_INVOKABLE void setIsAllPortProxy(bool value) { record("setIsAllPortProxy", { value }); }
    Q_INVOKABLE void setPortSession(QString ip, int port, QString server, QString sn, int openPort,
        QString area, QString forward, QString sync, QString strOperator, QString strPooltag);
    // Freeing calls only log; ports change only when the test calls answerRelease() or
    // answerReleaseAll().
    Q_INVOKABLE void set_free_PortNum(int value) { record("set_free_PortNum", { value }); }
    Q_INVOKABLE void freeOneProxyPort(int port) { record("freeOneProxyPort", { port }); }
    Q_INVOKABLE void freeProxyPort() { record("freeProxyPort", {}); }
    Q_INVOKABLE void getPortTraffic() { record("getPortTraffic", {}); }
    Q_INVOKABLE int getStartPort() const { return 10000; }
    Q_INVOKABLE int getPortNum() const { return int(ports.size()); }
    Q_INVOKABLE void setAllPortBindIp(QString value) { record("setAllPortBindIp", { value }); }
    Q_INVOKABLE void setAllPortUserIPNum(int value) { record("setAllPortUserIPNum", { value }); }
    Q_INVOKABLE void setPortNSession() { record("setPortNSession", {}); }
    Q_INVOKABLE void setIsProxyRefresh(bool value) { record("setIsProxyRefresh", { value }); }
    Q_INVOKABLE QString getApiIp() const { return localIp; }
    Q_INVOKABLE int getLocalPort() const { return 8890; }
    // Keys join title and key with '/'; a pair never written reads as an empty string.
    Q_INVOKABLE QString readconfigdata(QString title, QString key) const
    {
        return config.value(title + '/' + key);
    }
    // Overwrites any value under the same key; this setter is not logged.
    Q_INVOKABLE void setconfigdata(QString title, QString key, QString keyvalue)
    {
        config.insert(title + '/' + key, keyvalue);
    }

    // Bindings of the last run, the port range, the program proxy and the browser clean-up.
    QSet<int> remembered; // ports whose remembered binding is still valid
    // Returned by getProgramStatus(); setProgramStatus() logs but does not change it.
    int programStatus = 0;
    bool autoclear = false;
    QString limitCountry;
    QString portReport; // what setPortNumStr answers
    Q_INVOKABLE bool goLoginTiqu(int index)
    {
        record("goLoginTiqu", { index });
        return remembered.contains(index);
    }
    Q_INVOKABLE void checkIp() { record("checkIp", {}); }
    Q_INVOKABLE bool checkIfTheIpIsUsedByProgram(QString localProxy, QString selectIp)
    {
        record("checkIfTheIpIsUsedByProgram", { localProxy, selectIp });
        // A plain substring test: true whenever selectIp appears anywhere in localProxy.
        return localProxy.contains(selectIp);
    }
    Q_INVOKABLE QString getLimitCountry() const { return limitCountry; }
    Q_INVOKABLE void addLineToFavoriteList(QString ip) { record("addLineToFavoriteList", { ip }); }
    Q_INVOKABLE void deleteFavoriteListLine(QString ip) { record("deleteFavoriteListLine", { ip }); }
    Q_INVOKABLE void getPortForwordList()
    {
        record("getPortForwordList", {});
        // Emitted before the call returns, so QML handlers run inside the screen's own call.
        emit qml_clearList();
    }
    Q_INVOKABLE void setStartPort(int value) { record("setStartPort", { value }); }
    Q_INVOKABLE QString setPortNumStr(QString value)
    {
        record("setPortNumStr", { value });
        // Returns whatever the test stored; empty after reset().
        return portReport;
    }
    Q_INVOKABLE void createPortInfoList() { record("createPortInfoList", {}); }
    Q_INVOKABLE void setProgramPort(int value) { record("setProgramPort", { value }); }
    Q_INVOKABLE void saveConfigToFile() { record("saveConfigToFile", {}); }
    Q_INVOKABLE void sendLogTiqu(QString tq_type, QString use_type)
    {
        record("sendLogTiqu", { tq_type, use_type });
    }
    Q_INVOKABLE void sendOperateLog(QString operate, QString param)
    {
        record("sendOperateLog", { operate, param });
    }
    Q_INVOKABLE bool getAutoclear() const { return autoclear; }
    // Fixed answers: Chrome and Firefox on, IE and Edge off.
    Q_INVOKABLE bool getClearChrome() const { return true; }
    Q_INVOKABLE bool getClearFirefox() const { return true; }
    Q_INVOKABLE bool getClearIE() const { return false; }
    Q_INVOKABLE bool getClearEdge() const { return false; }
    Q_INVOKABLE bool clear_browser_cache(bool chrome, bool firefox, bool ie, bool edge)
    {
        record("clear_browser_cache", { chrome, firefox, ie, edge });
        // Logs the four flags and always reports success.
        return true;
    }
    Q_INVOKABLE void set_Static_Used(QString id) { record("set_Static_Used", { id }); }

    // The session's own work: reference files, proxy domain, the program proxy's line and programs.
    bool autoProxy = false;
    bool autoCloseProgram = false;
    bool autoStartApp = false;
    int unboundAutoLines = 0;
    Q_INVOKABLE QString getS5_domain() const { return QStringLiteral("s5.kavoli.test"); }
    Q_INVOKABLE void setS5domain(QString domain) { record("setS5domain", { domain }); }
    Q_INVOKABLE void downLoadArealistfile() { record("downLoadArealistfile", {}); }
    Q_INVOKABLE void downLoadIsplistfile() { record("downLoadIsplistfile", {}); }
    Q_INVOKABLE void downLoadZiplistfile() { record("downLoadZiplistfile", {}); }
    Q_INVOKABLE void downLoadTimeZonefile() { record("downLoadTimeZonefile", {}); }
    Q_INVOKABLE bool getIsAutoProxy() const { return autoProxy; }
    // Unlike the neighbouring setters it keeps the value, so getIsAutoProxy() reads back what the
    // screen set.
    Q_INVOKABLE void setIsAutoProxy(bool value)
    {
        autoProxy = value;
        record("setIsAutoProxy", { value });
    }
    Q_INVOKABLE void setIsTimer_to_getline(bool value) { record("setIsTimer_to_getline", { value }); }
    // Reports unboundAutoLines, which the test sets directly.
    Q_INVOKABLE int getHistoryLineSize() const { return unboundAutoLines; }
    Q_INVOKABLE void setAutoProxyPortSession() { record("setAutoProxyPortSession", {}); }
    Q_INVOKABLE bool getAutoCloseProgram() const { return autoCloseProgram; }
    Q_INVOKABLE bool getAutoStartApp() const { return autoStartApp; }
    // Logged; always reports success without starting anything.
    Q_INVOKABLE bool startThread(int threadid)
    {
        record("startThread", { threadid });
        return true;
    }
    Q_INVOKABLE bool dealkillProgramExe()
    {
        record("dealkillProgramExe", {});
        return true;
    }
    Q_INVOKABLE void setProgramStatus(int value) { record("setProgramStatus", { value }); }
    Q_INVOKABLE void setIsStopProgramProxy(bool value) { record("setIsStopProgramProxy", { value }); }

    // Lines of the day, favourites and static lines: canned, with every state a row can show.
    void fillTodayAndStatic();
    QList<QObject *> todayLines;
    QList<QObject *> favourites;
    QList<QObject *> takenLines;
    QList<QObject *> offeredLines;
    QList<QObject *> balances;
    // Selected IPs as one comma-separated text, with no duplicates when built through
    // addBatchIP().
    QString batch;
    Q_INVOKABLE void getTodayList() { record("getTodayList", {}); }
    Q_INVOKABLE QList<QObject *> getTodayProxyServerInfo() { return todayLines; }
    Q_INVOKABLE int getTodayLineCount() const { return int(todayLines.size()); }
    // value() gives nullptr for an index out of range rather than failing.
    Q_INVOKABLE QObject *getTodayLine(int index) const { return todayLines.value(index); }
    Q_INVOKABLE QList<QObject *> getFavoiteProxyInfo() const { return favourites; }
    Q_INVOKABLE void getCollectList() { record("getCollectList", {}); }
    Q_INVOKABLE void setCollectIp(QString ip, QString collect) { record("setCollectIp", { ip, collect }); }
    Q_INVOKABLE void setFavoritesRemark(QString username, QString ip, QString remark)
    {
        record("setFavoritesRemark", { username, ip, remark });
    }
    Q_INVOKABLE void addBatchIP(QString ip);
    Q_INVOKABLE void removeBatchIP(QString ip);
    Q_INVOKABLE QString getBatchIP() const { return batch; }
    // Empty parts are dropped, so an empty batch gives an empty list.
    Q_INVOKABLE QStringList getBatchIPList() const { return batch.split(',', Qt::SkipEmptyParts); }
    Q_INVOKABLE void selectAllIp();
    // True when there are no today lines or nothing is selected.
    Q_INVOKABLE bool checkTodayListEmptyMessage() { return todayLines.isEmpty() || batch.isEmpty(); }
    Q_INVOKABLE void batchDeleteTodayList(QString IPs, QString username)
    {
        record("batchDeleteTodayList", { IPs, username });
    }
    Q_INVOKABLE QList<QObject *> getLongStaticInfo() const { return offeredLines; }
    Q_INVOKABLE QList<QObject *> getLongUsedStaticInfo() const { return takenLines; }
    // Only the first balance; the US query returns every balance after it.
    Q_INVOKABLE QList<QObject *> getAllStaticBalanceInfo() const { return balances.mid(0, 1); }
    Q_INVOKABLE QList<QObject *> getUsStaticBalanceInfo() const { return balances.mid(1); }
    Q_INVOKABLE void getStaticLineList(QString code, QString country)
    {
        record("getStaticLineList", { code, country });
    }
    Q_INVOKABLE void putStaticUsed() { record("putStaticUsed", {}); }
    Q_INVOKABLE void getStaticLineInfo() { record("getStaticLineInfo", {}); }
    Q_INVOKABLE void getStaticBalance() { record("getStaticBalance", {}); }
    Q_INVOKABLE void putStaticLineList(QString country, QString ip, int port, QString use_type)
    {
        record("putStaticLineList", { country, ip, port, use_type });
    }
    Q_INVOKABLE void setStaticBindTarget(QString ip, int port)
    {
        record("setStaticBindTarget", { ip, port });
    }
    Q_INVOKABLE void setStaticPort(QString area, QString forward, QString sync)
    {
        record("setStaticPort", { area, forward, sync });
    }
    Q_INVOKABLE void get_LongIp_renew(QString static_id, QString ipid)
    {
        record("get_LongIp_renew", { static_id, ipid });
    }
    Q_INVOKABLE void delStaticLine(QString id) { record("delStaticLine", { id }); }
    Q_INVOKABLE qint64 staticSecondsLeft(QObject *line);

    // The account area around the page.
    Q_INVOKABLE void login(QString, QString) { }
    Q_INVOKABLE void resetProxy() { }
    Q_INVOKABLE bool loadStartProxyDll() { return true; }
    Q_INVOKABLE void getConfig() { }
    Q_INVOKABLE void getUesrIpNumber() { record("getUesrIpNumber", {}); }
    Q_INVOKABLE void loginOut() { }
    Q_INVOKABLE void logoutAndsaveConfigToFile() { }
    Q_INVOKABLE void setIsLogin(bool) { }

signals:
    // Only proxyClientMessage, setPortSessionStatus, freeOnePortStatus, freePortStatus and
    // qml_clearList are emitted by the controller itself; a test can emit any of these signals
    // directly.
    void proxyClientMessage(int m_type, bool status, QString message);
    void getAreaListStatus(bool status, QString message);
    void download_ISP_success();
    void download_ZIP_success();
    void getLineListStatus(bool status, QString message);
    void getLineListTimeout();
    void setPortSessionStatus(bool status, QString message);
    void setPortSessionTimeout();
    void userNoIpNums();
    void freePortStatus(bool status, QString message);
    void freeOnePortStatus(bool status, QString message);
    void freePortTimeout();
    void freeOnePortTimeout();
    void qml_clearList();
    void portLineChecked(int port, bool ok, int connectMs, int firstByteMs, QString exitIp, QString error);
    void portTrafficUpdated(QVariantList rows);
    void setPutLotPortEnd(QString ip, int port, int number, int type, bool success);

    void loginStatus(bool status, QString message, QString popupTime);
    void loginOutStatus(bool status, QString message);
    void loginTimeout();
    void getConfigStatus(bool status, QString message);
    void getConfigTimeout();
    void getUserIpNumsStatus(QString status, QString message);
    void getUserIpNumsTimeout();
    void showMainApps(int nState, QString msg, QString msg1);
    void qml_favorite();
    void qml_unfavorite();
    void qml_favorite_remark();
    void qml_batch_delete_ips();
    void qml_long_staic_status(int m_type, bool status, QString message);
    void qml_longIpOperationState(QString state, QString msg);
    void checkIpStatus(bool status, QString ip, QString message, QString tips_t, bool showTip);
    void setlocalProxyAndProxyInfo(QString localproxy, QString proxyInfo);
    void setAutoProxysession(bool status, QString message);
    void qml_get_detail_Tamselinfo(QString pak_name, int ipnum, int ipId);
    void qml_static_balance();
    void qmlSign_bool_initActivityList(bool success, int size);

private:
    // The only path into calls; every logging invokable and the batch methods use it.
    void record(const char *name, const QVariantList &args);
    PortInfo *port(int number) const;
    ProxyServerInfo *makeLine(int index);

    // Target of the latest setPortSession() until answerBinding() or reset() clears it; an empty
    // IP and port 0 mean nothing is pending.
    struct Pending
    {
        QString ip;
        int port = 0;
    } m_binding;
};
