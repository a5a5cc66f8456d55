#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>

#include "model/area_catalogue.h"
#include "model/line_copies.h"
#include "model/line_list.h"
#include "model/message_book.h"
#include "model/port_sessions.h"
#include "model/reference_file_refresh.h"
#include "model/remote_config.h"
#include "model/today_file.h"
#include "model/update_download.h"
#include "net/endpoints.h"
#include "net/transit_launch.h"
#include "store/settings_file.h"

class DataPaths;
class ProgramInfo;
class ProxyServerInfo;
class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QProcess;
class QTimer;
class QUrlQuery;
class QUdpSocket;
struct ReplyRoutes;
struct BlockingRequestSettings;
struct RequestIdentity;

// The one object the QML screens talk to ("Qt.Controller" 1.0). It is a facade: every method is short
// glue that calls a plain class (net/, store/, model/, ...), stores the result and emits a signal.
//
// Threads. Controller lives on the main thread and all of its lists and fields are main-thread state.
// Worker jobs never touch Controller's lists or fields: they compute on copies and hand their results to
// the main thread by queued signals or QMetaObject::invokeMethod(..., Qt::QueuedConnection), so no lock
// guards the lists. The only values written by another thread are the two agent-channel ports
// (driverServerPort, agentListenPort); they sit behind m_agentPortsMutex and are read through
// the accessors of the program-proxy section.
//
// Each subsystem has its own section below and its own controller_<subsystem>.cpp.
class Controller : public QObject
{
    Q_OBJECT
    friend struct ReplyRoutes; // the routing table names the private reply handlers

public:
    static Controller *getInstance();

    // ================================================================================================
    // Start and crash reports (controller_shell.cpp)
    // ================================================================================================

    // Emits isHaveCrashDmpSignal(path) when the tmp folder holds a non-empty crash dump.
    Q_INVOKABLE void checkCrashFile();

    // ================================================================================================
    // Shell core (controller_core.cpp)
    // ================================================================================================

    Q_INVOKABLE void initTimer();
    Q_INVOKABLE void startTimer();
    Q_INVOKABLE void stopTimer();
    Q_INVOKABLE void stopProxy();
    Q_INVOKABLE void initLocalState();
    Q_INVOKABLE QString get_api_IP();
    Q_INVOKABLE QStringList getScaleFactorList();
    Q_INVOKABLE void exportToFile(QString path);
    Q_INVOKABLE void qmlSleep(int sec);

    // Interval of portExpiryTimer; tests shorten it.
    void setPortExpiryIntervalMs(int ms) { m_portExpiryIntervalMs = ms; }
    int portExpiryIntervalMs() const { return m_portExpiryIntervalMs; }

    QString dataFolder() const { return m_dataFolder; }
    QString startupFolder() const { return m_startupFolder; }
    QString currentTimeZone() const { return m_currentTimeZone; }
    bool isEncry() const { return m_isEncry; }
    // Age limits of port sessions and lines of the day; tests shorten them.
    int sessionValidSeconds() const { return int(m_ports.ageLimits.validSeconds); }
    void setSessionValidSeconds(int seconds) { m_ports.ageLimits.validSeconds = seconds; }
    int todayLineLifeSeconds() const { return int(m_ports.ageLimits.lifeSeconds); }
    void setTodayLineLifeSeconds(int seconds) { m_ports.ageLimits.lifeSeconds = seconds; }
    QString browserDefaultWidth() const { return m_browserDefaultWidth; }
    QString browserDefaultHeight() const { return m_browserDefaultHeight; }
    QTimer *portExpiryTimer() const { return m_portExpiryTimer; }

    Q_INVOKABLE int getLocalPort() const { return m_localPort; }
    Q_INVOKABLE QString localServiceUrl() const { return m_localServiceUrl; }
    Q_INVOKABLE QString getLocalIp() const { return m_localIp; }
    Q_INVOKABLE void setLocalIp(QString value) { m_localIp = value; }
    Q_INVOKABLE QString getApiIp() const { return m_apiIp; }
    Q_INVOKABLE void setApiIp(QString value) { m_apiIp = value; }
    Q_INVOKABLE QStringList getLocalIpList() const { return m_localIpList; }
    // Appends one address to the local IP list.
    Q_INVOKABLE void setLocalIpList(QString value) { m_localIpList.append(value); }
    Q_INVOKABLE QString getUnion_id() const { return m_unionId; }
    Q_INVOKABLE QString getUpdateFileName() const { return m_updateFileName; }
    Q_INVOKABLE QString getVersion() const { return m_version; }
    Q_INVOKABLE void setVersion(QString value) { m_version = value; }
    Q_INVOKABLE QString getShowVersion() const { return m_showVersion; }
    Q_INVOKABLE bool getIsDebug() const { return m_isDebug; }
    Q_INVOKABLE void setIsDebug(bool value) { m_isDebug = value; }
    Q_INVOKABLE bool getIsTD() const { return m_isTD; }
    Q_INVOKABLE void setIsTD(bool value) { m_isTD = value; }
    Q_INVOKABLE bool getIsChangeLan() const { return m_isChangeLan; }
    Q_INVOKABLE void setIsChangeLan(bool value) { m_isChangeLan = value; }
    Q_INVOKABLE int getLimitTimer() const { return m_limitTimer; }
    Q_INVOKABLE void setLimitTimer(int value) { m_limitTimer = value; }

    // ================================================================================================
    // Settings file and INI stores (controller_settings.cpp)
    // ================================================================================================

    // Settings file "proxy.json"; each emits proxyClientMessage(2, ...).
    Q_INVOKABLE void saveConfigToFile();
    Q_INVOKABLE void logoutAndsaveConfigToFile();
    Q_INVOKABLE bool readConfigFromFile();
    SettingsData settingsSnapshot() const;
    void applySettings(const SettingsData &settings);
    // INI store "tmp/config.ini": value of key in group title, "" when absent.
    Q_INVOKABLE QString readconfigdata(QString title, QString key);
    Q_INVOKABLE void setconfigdata(QString title, QString key, QString keyvalue);
    Q_INVOKABLE void deleteconfignodedata(QString title);
    // Install marker "config/install.ini" in the install folder (start-up bookkeeping).
    QString readInstallMarker(const QString &title, const QString &key);
    void setInstallMarker(const QString &title, const QString &key, const QString &keyvalue);
    Q_INVOKABLE bool saveCountryLimitInfo(QString countryinfo);
    Q_INVOKABLE QString readCountryLimitInfo();
    Q_INVOKABLE bool createfile(QString path, bool replace);

    // Data files; scrambled unless said otherwise (isEncry is always true).
    QJsonObject readJsonfile(const QString &path);
    QJsonObject readJsonfile(const QString &path, bool isEncry);
    bool writeDataFile(const QString &path, const QByteArray &data);
    bool writeRawFile(const QString &path, const QByteArray &data);
    QString getMD5(bool ifEncryption, const QString &fileNamePath);
    bool checkMd5(const QString &source, const QString &localPath);
    bool checkMd5(const QString &source, const QString &localPath, bool ifEncryption);

    // Folder of the shipped files (config/...); the program's folder unless a test points elsewhere.
    Q_INVOKABLE QString installFolder() const;
    // The folders above as the store's path builder.
    DataPaths paths() const;
    void setInstallFolder(const QString &folder) { m_installFolder = folder; }

    // ================================================================================================
    // Request framing and reply routing (controller_net.cpp)
    // ================================================================================================

    Q_INVOKABLE QString clientBaseUrl() const { return m_clientBaseUrl; }
    Q_INVOKABLE QString apiBaseUrl() const { return m_apiBaseUrl; }
    Q_INVOKABLE bool getIsUpdate() const { return m_isUpdate; }
    // Set once an update download starts; from then on no request leaves the client.
    void setIsUpdate(bool value) { m_isUpdate = value; }
    // With "--test": both service bases become the deployment's test base. Called once before any request.
    void useTestEndpoint();
    QString baseUrl(ServiceBase base) const;
    QNetworkAccessManager *networkManager() const { return m_networkManager; }
    // Watchdog of every service request (the deployment's value; tests shorten it).
    Q_INVOKABLE int requestTimeoutMs() const { return m_requestTimeoutMs; }
    void setRequestTimeoutMs(int ms) { m_requestTimeoutMs = ms; }

    // POSTs body (form-data) to address with the identifying headers and a watchdog; the reply is routed
    // by dispatchReply(). Takes ownership of body. Dropped silently while an update is under way.
    void sendRequest(const QString &address, QHttpMultiPart *body);
    // Sends an endpoint of the catalogue with its fields filled, in order, from values (scrambling the
    // fields the catalogue marks). False, and nothing sent, when the path is unknown or the count differs.
    bool sendEndpointRequest(const QString &path, const QStringList &values);
    void setRequestHeaders(QNetworkRequest &request) const;
    static void addFormField(QHttpMultiPart *body, const QString &name, const QByteArray &value);
    static void addFormField(QHttpMultiPart *body, const QString &name, const QString &value);
    // The field carries the scrambled text (file key) of value.
    static void addScrambledFormField(QHttpMultiPart *body, const QString &name, const QString &value);

    // Routes one answer by its request address to its reply handler.
    void dispatchReply(const QString &address, QByteArray body);
    // Emits the time-out signal of a hung request.
    void onRequestTimeout(const QString &address);

    // Blocking download of an image into path (format from the suffix). False, and nothing written, when
    // the request fails or the bytes are no image. Main thread: a worker uses blocking::downloadImage with
    // blockingRequestSettings() taken before it starts.
    bool downloadToFile(const QString &url, const QString &path);
    // The deployment's TLS settings and request time-out, for requests that block their caller.
    BlockingRequestSettings blockingRequestSettings() const;
    // length random letters (a-z, A-Z).
    static QString getRandomString(int length);

    // ================================================================================================
    // Account, remote configuration, updates, messages and logs (controller_account.cpp, ...)
    // ================================================================================================

    Q_INVOKABLE bool getIsLogin() const { return m_isLogin; }
    Q_INVOKABLE void setIsLogin(bool value) { m_isLogin = value; }
    Q_INVOKABLE int getLevelNum() const { return m_levelNum; }
    Q_INVOKABLE void setLevelNum(int value) { m_levelNum = value; }
    Q_INVOKABLE int getTotal_money() const { return m_totalMoney; }
    Q_INVOKABLE void setTotal_money(int value) { m_totalMoney = value; }
    Q_INVOKABLE QString getEmailCode() const { return m_emailCode; }
    Q_INVOKABLE void setEmailCode(QString value) { m_emailCode = value; }
    Q_INVOKABLE QString getUserForgotPasswd() const { return m_userForgotPasswd; }
    Q_INVOKABLE QString get_countryCode() const { return m_links.countryCodeUrl; }
    Q_INVOKABLE QString getOfficalWebSit() const { return m_links.officialWebSite; }
    Q_INVOKABLE QString getHelpWeb() const { return m_links.helpWeb; }
    Q_INVOKABLE QString getMealPayWeb() const { return m_links.mealPayWeb; }
    Q_INVOKABLE QString getInviteReturnWeb() const { return m_links.inviteReturnWeb; }
    Q_INVOKABLE QString getProxyWeb() const { return m_links.proxyWeb; }
    Q_INVOKABLE QString getHelpUrl() const { return m_links.helpUrl; }
    Q_INVOKABLE QString getRechargeUrl() const { return m_rechargeUrl; }
    Q_INVOKABLE QString getInviterUrl() const { return m_inviterUrl; }
    Q_INVOKABLE QString getfeekback_email() const { return m_links.feedbackEmail; }
    Q_INVOKABLE QString getfeekback_telegram() const { return m_links.feedbackTelegram; }
    Q_INVOKABLE QString getS5_domain() const { return m_links.s5Domain; }
    Q_INVOKABLE QString getEmail_switch() const { return m_links.emailSwitch; }
    Q_INVOKABLE QString getResourceHost() const { return m_resourceHost; }
    Q_INVOKABLE QList<QObject *> getMsgCenterListInfo() const { return m_msgCenterList; }

    // account (controller_account.cpp)
    Q_INVOKABLE void login(QString username, QString passwd);
    Q_INVOKABLE void loginOut();
    Q_INVOKABLE void registerUrl(
        QString username, QString passwd, QString confirmPw, QString code, QString inviter_code);
    Q_INVOKABLE void sendCodeUrl(QString email, QString type);
    Q_INVOKABLE void forgetPasswordUrl(QString username, QString passwd, QString confirmPw, QString code);
    Q_INVOKABLE void setFrozenTime(QString time);
    Q_INVOKABLE bool checkRegExpIsMatch(QString reg, QString msg);

    // remote configuration (controller_config.cpp)
    Q_INVOKABLE void getConfig();
    Q_INVOKABLE void getUesrIpNumber();
    Q_INVOKABLE void checkIp();
    Q_INVOKABLE void downLoadIcon();
    Q_INVOKABLE QString getHoverIcon(int type);
    Q_INVOKABLE QString getDefaultIcon(int type);
    Q_INVOKABLE QString getOfficeSite();
    QList<QObject *> iconList() const { return m_iconList; }

    // updates (controller_update.cpp)
    Q_INVOKABLE void checkUpdate();
    Q_INVOKABLE void downloadUpdateFile(QString interfaceStr);
    // Starts the downloaded installer once it was verified; refuses any other file.
    Q_INVOKABLE bool runProgrameByName(QString name);

    // messages, banners and service logs (controller_messages.cpp)
    Q_INVOKABLE void get_v1_popup(QString place);
    Q_INVOKABLE void getBanner();
    Q_INVOKABLE void getCdkExchange(QString CdkNum);
    Q_INVOKABLE void getMsgNoticeList();
    Q_INVOKABLE void msgRead(QString ws_id);
    Q_INVOKABLE void msgDelete(QString ids);
    Q_INVOKABLE void addMsgDeleteIds(QString id);
    Q_INVOKABLE void removeMsgDeleteId(QString id);
    Q_INVOKABLE QString getMsgDeleteIds();
    Q_INVOKABLE void clearMsgDeleteIds();
    Q_INVOKABLE bool checkDeleteIsEmpty();
    Q_INVOKABLE bool checkMsgListIsNoRead();
    Q_INVOKABLE void readAllMsg();
    Q_INVOKABLE void sendOperateLog(QString operate, QString param);
    // The install log of the start sequence: operate "1" first install, "2" reinstall.
    Q_INVOKABLE void sendInstallLog(QString operate);
    Q_INVOKABLE void sendFeedbackLog(QString cate, QString content, QString email);
    Q_INVOKABLE void sendLogTiqu(QString tq_type, QString use_type);
    // Banner entries of the last banner answer, for ActivityList.
    QVariantList getBannerList() const { return m_bannerList; }

private:
    // Session values of the signed-in user for the request headers.
    void fillSessionHeaders(RequestIdentity &identity) const;
    // account, configuration, updates, messages: helpers
    // Applies a sign-in or registration answer and answers the cached level picture (may be empty).
    QString applySignIn(const QJsonObject &data);
    QString iconFolder() const;
    void appendIcons(const QJsonObject &data);
    // Blocking upload of a crash dump (raw body), bounded by the request watchdog.
    void uploadFile(const QString &address, const QByteArray &bytes);
    // reply handlers
    void dealUpdateInfo(const QJsonObject &obj);
    void dealConfig(const QJsonObject &obj);
    void dealLoginInfo(const QJsonObject &obj);
    void dealLoginOut(const QJsonObject &obj);
    void dealUserIpNumber(const QJsonObject &obj);
    void dealCheckIp(const QJsonObject &obj);
    void dealGetv1popup(const QJsonObject &obj);
    void dealGetBanner(const QJsonObject &obj);
    void dealGetExchange(const QJsonObject &obj);
    void dealInstallLog(const QJsonObject &obj);
    void dealOperateLog(const QJsonObject &obj);
    void dealsendFeedbackLog(const QJsonObject &obj);
    void dealRegister(const QJsonObject &obj);
    void dealForget(const QJsonObject &obj);
    void dealSendCode(const QJsonObject &obj);
    void dealSetFrozen(const QJsonObject &obj);
    void dealLogTiqu(const QJsonObject &obj);
    void dealMsgNotice(const QJsonObject &obj);
    void dealMsgRead(const QJsonObject &obj);
    void dealMsgDelete(const QJsonObject &obj);
    void dealCrashLog(const QJsonObject &obj);

public:
    // ================================================================================================
    // Area catalogue (controller_area.cpp)
    // ================================================================================================

    Q_INVOKABLE QString getAreaUrl() const { return m_links.areaUrl; }
    Q_INVOKABLE QString getIspUrl() const { return m_links.ispUrl; }
    Q_INVOKABLE QString getZipUrl() const { return m_links.zipUrl; }
    Q_INVOKABLE QString getTimeZoneUrl() const { return m_timeZoneUrl; }
    Q_INVOKABLE QString getLimitCountry() const { return m_limitCountry; }
    Q_INVOKABLE void setLimitCountry(QString value) { m_limitCountry = value; }

    // The reference files of the data folder; false when the file cannot be read.
    Q_INVOKABLE bool readAreaList();
    Q_INVOKABLE bool readIspList();
    Q_INVOKABLE bool readPostalList();
    // The catalogue comes from the area file; nothing is asked of the service.
    Q_INVOKABLE void getAreaList();
    // Fetch a reference file when the remote address names another than the local one; a good fetch
    // replaces the local file (byteDownloadFinish).
    Q_INVOKABLE void downLoadArealistfile();
    Q_INVOKABLE void downLoadIsplistfile();
    Q_INVOKABLE void downLoadZiplistfile();
    Q_INVOKABLE void downLoadTimeZonefile();

    Q_INVOKABLE QStringList getCountryNameList();
    Q_INVOKABLE QStringList searchCountryNameList(QString cName);
    Q_INVOKABLE QStringList getStateNameList();
    Q_INVOKABLE QStringList searchStateNameList(QString countryCode, QString sName);
    Q_INVOKABLE QStringList getCityNameList(QString cName);
    Q_INVOKABLE QStringList searchCityNameList(QString countrycode, QString stateCode, QString cName);
    Q_INVOKABLE QStringList searchIspList(QString mCountry, QString cName);
    Q_INVOKABLE QStringList searchZipList(QString mCountry, QString cName);

    // The service's country list with flag pictures (answered by proxyClientMessage 101).
    Q_INVOKABLE void getCountryFlag();
    // Countries of the flag list matching value (or the limit countries when value is empty).
    Q_INVOKABLE QList<QObject *> getCountryInfo(QString value);
    // The country's name from the flag list; "" before it arrived or for an unknown code.
    Q_INVOKABLE QString countryName(QString code);
    Q_INVOKABLE void putLimitCountry();
    // Whether a typed limit text names catalogue countries only; proxyClientMessage 12 when not.
    Q_INVOKABLE bool isContains_Limit_Country(QString limitCountry);

    // Saves what a GET of address answers to savePath by the worker job the path calls for, which
    // reports to byteDownloadFinish. The answer is taken whatever its status: the file checks judge it.
    void downloadFile(const QString &address, const QString &savePath);
    // Fetches the flag pictures of the country list on a worker (job 15); qPath follows on the main thread.
    void downLoadCountryNational();
    // Watchdog of a file download; tests shorten it.
    void setDownloadTimeoutMs(int ms) { m_downloadTimeoutMs = ms; }
    const AreaCatalogue &areaCatalogue() const { return m_area; }

private:
    void dealCountryFlag(const QJsonObject &obj);
    void dealAreaList(const QJsonObject &obj);
    void dealLimitCountry(const QJsonObject &obj);
    void reportAreaBuild(AreaCatalogue::BuildResult result);
    void refreshReferenceFile(ReferenceFile file, const QString &address);
    void applyReferenceSwap(ReferenceFile file, const QJsonDocument &content);

public:
    // ================================================================================================
    // Line extraction and line list (controller_lines.cpp)
    // ================================================================================================

    // Sends the extraction request; "all" (and "all " for city, postal code and ISP) means any.
    Q_INVOKABLE void getLineList(QString countryName, QString stateName, QString cityName, QString zipNum,
        QString isp, QString startIp, QString endIp, int num);
    Q_INVOKABLE void getLineList(QString countryName, QString stateName, QString cityName, QString zipNum,
        QString isp, QString startIp, QString endIp);
    // Shows a sorted copy in a displayed list; ordertype true shows it descending.
    Q_INVOKABLE void get_order_ProxyServerInfo(bool ordertype, int typeinfo);
    Q_INVOKABLE QList<QObject *> getProxyServerInfo() const { return m_lineList.lines(); }
    Q_INVOKABLE int getProxyServerSize() const { return m_lineList.size(); }
    Q_INVOKABLE int getProxylist_refresh_time() const { return m_links.proxyListRefresh; }
    Q_INVOKABLE void setProxylist_refresh_time(int value) { m_links.proxyListRefresh = value; }
    Q_INVOKABLE bool getIsProxyRefresh() const { return m_isProxyRefresh; }
    Q_INVOKABLE void setIsProxyRefresh(bool value) { m_isProxyRefresh = value; }
    Q_INVOKABLE bool getIsTimer_to_getline() const { return m_isTimerToGetline; }
    Q_INVOKABLE void setIsTimer_to_getline(bool value) { m_isTimerToGetline = value; }

private:
    void dealProxyServerInfo(const QJsonObject &obj);
    void reportRefusedExtraction(const QString &message);

public:
    // ================================================================================================
    // Local transit service (controller_transit.cpp)
    // ================================================================================================

    Q_INVOKABLE bool getIsStart() const { return m_isStart; }
    Q_INVOKABLE void setIsStart(bool value) { m_isStart = value; }
    // Three ways to start it: a child process, a detached process, or the library in this process.
    Q_INVOKABLE bool startProxy();
    Q_INVOKABLE bool startServerProxy();
    Q_INVOKABLE bool loadStartProxyDll();
    // Control requests to the running transit service.
    Q_INVOKABLE void getServerStatus();
    Q_INVOKABLE void resetProxy();
    Q_INVOKABLE void endProxy();
    Q_INVOKABLE void setS5domain(QString domain);

private:
    TransitLaunch transitLaunch() const;
    void dealGetServerStatus(const QJsonObject &obj);
    void dealS5Domain(const QJsonObject &obj);

public:
    // ================================================================================================
    // Port sessions (controller_ports.cpp)
    // ================================================================================================

    Q_INVOKABLE QList<QObject *> getPortInfoList() const { return m_ports.table.entries(); }
    // Checks a bound port for real through its line; the answer comes as portLineChecked. Also run after
    // every binding.
    Q_INVOKABLE void checkPortLine(int port);
    Q_INVOKABLE QString getConnectIp() const { return m_ports.connectIp(); }
    Q_INVOKABLE int getConnectPort() const { return m_ports.connectPort(); }
    Q_INVOKABLE QString getAllPortBindIp() const { return m_ports.allPort.boundAddresses(); }
    // Starts the bound and refused addresses of the all-port batch afresh from value.
    Q_INVOKABLE void setAllPortBindIp(QString value) { m_ports.allPort.restart(value); }
    Q_INVOKABLE int getPortNum() const { return m_ports.table.portCount(); }
    Q_INVOKABLE void setPortNum(int value) { m_ports.table.setPortCount(value); }
    Q_INVOKABLE int getStartPort() const { return m_ports.table.startPort(); }
    Q_INVOKABLE void setStartPort(int value) { m_ports.table.setStartPort(value); }
    Q_INVOKABLE QString getPortRange() const { return m_ports.table.portRange(); }
    // The port freeOneProxyPort releases.
    Q_INVOKABLE int get_free_PortNum() const { return m_ports.releasePort; }
    Q_INVOKABLE void set_free_PortNum(int value) { m_ports.releasePort = value; }
    Q_INVOKABLE void setAllPortUserIPNum(int value) { m_ports.allPort.setRemaining(value); }
    Q_INVOKABLE bool getIsAllPortProxy() const { return m_ports.modes.allPort; }
    Q_INVOKABLE void setIsAllPortProxy(bool value) { m_ports.modes.allPort = value; }

    // Binding a line to a local port of the transit service, and the batch modes built on it.
    Q_INVOKABLE void setPortSession(QString ip, int port, QString server, QString sn, int openPort,
        QString area, QString forward, QString sync, QString strOperator, QString strPooltag);
    Q_INVOKABLE void setPortNSession();
    Q_INVOKABLE void setAllTodayPortSession();
    Q_INVOKABLE void setAutoProxyPortSession();
    Q_INVOKABLE void freeProxyPort();
    Q_INVOKABLE void freeOneProxyPort(int port);
    Q_INVOKABLE void checkSnIsExist(QString sn, QString serverIp, QString username, QString sessionId);

    // The port table and what the screens ask about ports.
    Q_INVOKABLE void createPortInfoList();
    Q_INVOKABLE bool clearPortList();
    Q_INVOKABLE bool check_Port_isUsed();
    Q_INVOKABLE bool checkCustomPort(QString port);
    // Sets the port count and reports which ports of the range other programs hold.
    Q_INVOKABLE QString setPortNumStr(QString value);
    Q_INVOKABLE bool GetSocketPortState(int nPort);
    Q_INVOKABLE void getPortForwordList();
    // Asks the transit service what each bound port moved; the answer comes as portTrafficUpdated.
    Q_INVOKABLE void getPortTraffic();

private:
    // Ports that never get an entry: the control port, the program-proxy port, the agent channel's two.
    ReservedPorts reservedPorts() const;
    // False, and nothing sent, without an IP quota.
    bool requestBinding(const BindRequest &request);
    void completeBinding();
    void refuseBinding(const QString &message);
    // The bound line per binding mode, taken out of the list it came from; nullptr when it is gone.
    ProxyServerInfo *takeBoundLine(BindingMode mode);
    void bindPortEntry(int port, ProxyServerInfo *line);
    // Re-bindings of the lines of the day go out one at a time: the answer names no line.
    void sendNextRebinding();
    void onBindingReplyFinished(QNetworkReply *reply);
    void expireLongPorts(qint64 now);
    void expireTodayLines(qint64 now);
    // A binding of the running all-ports batch hung: one pending less, one failure more.
    void noteBatchBindingTimeout();
    void dealSetPortSession(const QJsonObject &obj);
    void dealFreeProxyPort(const QJsonObject &obj);
    void dealFreeOneProxyPort(const QJsonObject &obj);
    void dealSnIsExist(const QJsonObject &obj);
    void dealPortTraffic(const QJsonObject &obj);

public:
    // ================================================================================================
    // Lines of the day, favourites and history (controller_today.cpp)
    // ================================================================================================

    // The lines of the day; emits proxyTodayServerempty() first when there are none.
    Q_INVOKABLE QList<QObject *> getTodayProxyServerInfo();
    // One line of the day by position, for screens that show a page of thousands at a time; nullptr
    // outside the list.
    Q_INVOKABLE int getTodayLineCount() const { return int(m_todayList.size()); }
    Q_INVOKABLE QObject *getTodayLine(int index) const { return m_todayList.value(index); }
    Q_INVOKABLE void clearTodayProxylist();
    Q_INVOKABLE QList<QObject *> getFavoiteProxyInfo() const { return m_favoriteList; }
    Q_INVOKABLE QList<QObject *> getHistoryUsedInfo() const { return m_historyList; }
    // Lines the automatic proxy mode has not bound yet.
    Q_INVOKABLE int getHistoryLineSize() const { return int(m_lineList.autoProxyLines().size()); }
    Q_INVOKABLE void clearHistoryUsedlist();
    Q_INVOKABLE int getTodaylist_refresh_time() const { return m_links.todayListRefresh; }
    Q_INVOKABLE void setTodaylist_refresh_time(int value) { m_links.todayListRefresh = value; }
    Q_INVOKABLE bool getIsTodayPort() const { return m_ports.modes.today; }
    Q_INVOKABLE void setIsTodayPort(bool value) { m_ports.modes.today = value; }
    Q_INVOKABLE bool getIsFavoritePort() const { return m_ports.modes.favourite; }
    Q_INVOKABLE void setIsFavoritePort(bool value) { m_ports.modes.favourite = value; }
    // The lines of the day in "todayList.json" of the signed-in account.
    Q_INVOKABLE bool savePortUsedInfo();
    Q_INVOKABLE bool readPortUsedInfo();
    // Tells the service about a new binding ("/api/put_tl").
    Q_INVOKABLE void putTodaylist(QString ip, int port, QString server, QString sn, QString CountryCode,
        QString state, QString city, QString area);
    Q_INVOKABLE bool checkIsFavorite(QString ip);
    Q_INVOKABLE bool checkFavoriteIP(QString ip) { return checkIsFavorite(ip); }

    // The service's lines of the day, merged into the local ones off the main thread (jobs 11 and 10).
    Q_INVOKABLE void getTodayList();
    // Deletes the lines at the service; once it agrees they leave the local list and the file too.
    Q_INVOKABLE void batchDeleteTodayList(QString IPs, QString username);
    Q_INVOKABLE bool deleteTodayListFromData(QString Ip);

    // The batch selection and the offline lines, as comma-separated address texts.
    Q_INVOKABLE void addBatchIP(QString ip);
    Q_INVOKABLE void removeBatchIP(QString ip);
    Q_INVOKABLE bool checkBatchIP(QString ip);
    Q_INVOKABLE QString getBatchIP() const { return m_batchSelection; }
    Q_INVOKABLE QStringList getBatchIPList() const;
    Q_INVOKABLE void selectAllIp();
    Q_INVOKABLE void removeAllBatchIP();
    Q_INVOKABLE void removeOfflinesIp();
    Q_INVOKABLE QString getOfflineIps();
    Q_INVOKABLE QStringList getOfflineList() const;
    Q_INVOKABLE bool checkTodayListEmptyMessage();

    // Favourites at the service; a refusal leaves the local lists as they were and is reported (type 17).
    Q_INVOKABLE void setCollectIp(QString ip, QString collect);
    Q_INVOKABLE void getCollectList();
    Q_INVOKABLE void setFavoritesRemark(QString username, QString ip, QString remark);
    // Local changes only.
    Q_INVOKABLE void setFavoritesListRemark(QString ip, QString remark);
    Q_INVOKABLE void setTodayListFavoriteRemark(QString ip, QString value);
    Q_INVOKABLE QString getFavoriteRemark(QString ip);
    Q_INVOKABLE void addRemarks(QString message, QString ip);
    Q_INVOKABLE void addLineToFavoriteList(QString ip);
    Q_INVOKABLE void addInfoToFavorite(QString ip);
    Q_INVOKABLE void deleteFavoriteListLine(QString ip);
    Q_INVOKABLE void deleteFavoriteListData(QString ip);
    Q_INVOKABLE void sortFavoritelist();
    Q_INVOKABLE void deleteSortListFromFavorite();
    Q_INVOKABLE void deleteSortListFromTodayList();
    // Whether a line of lines has the address; *index gets the position of the first one.
    static bool checkIpInlist(const QList<QObject *> &lines, const QString &ip, int *index);
    // Marks the line of lines with the last requested binding's address as bound to its port.
    bool resetTodaylist(const QList<QObject *> &lines, const QString &ip);

    // Seconds since 1970 as the lines of the day and the expiry check see them; tests set another clock.
    qint64 nowSeconds() const { return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch(); }
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // Whether a merge or sort of the lines of the day is running on a worker.
    bool todayWorkRunning() const { return m_todayJobs > 0; }

private:
    // The first line of lines with the address, or nullptr.
    static ProxyServerInfo *lineWithIp(const QList<QObject *> &lines, const QString &ip);
    ProxyServerInfo *todayLine(const QString &ip) const { return lineWithIp(m_todayList, ip); }
    // Puts the line at the front of the lines of the day, in place of one with its address.
    void putLineOfTheDay(ProxyServerInfo *line);
    void removeLineOfTheDay(const QString &ip);
    void dealCollectRemark(const QJsonObject &obj);
    void dealBatchDeleteIps(const QJsonObject &obj);
    void dealputTodayListApi(const QJsonObject &obj);
    void dealGetTodayListApi(const QJsonObject &obj);
    void dealgetCollectList(const QJsonObject &obj);
    void dealgetCollectIp(const QJsonObject &obj);
    // The list changed: its sorted copies are stale until sorted again.
    void todayListChanged();
    void clearFavouriteList();
    void clearStaticLists();
    void favouritesChanged();
    // Sorts the ten copies of the lines of the day on a worker (job 10).
    // keys: those of the lines of the day in list order, taken where it was safe to read them.
    void sortTodayCopiesOffThread(QVector<LineSortKeys> keys);
    // What the worker made of the service's lines, with what sorting and saving read of them.
    struct ServiceLines
    {
        bool answered = false; // the answer was a JSON object
        int code = 0;
        QString message;
        QList<ProxyServerInfo *> lines;
        QVector<LineSortKeys> keys;
        QVector<todayFile::Record> records;
    };
    void adoptServiceLines(const ServiceLines &made);
    void mergeServiceTodayList(const QByteArray &body, const QJsonObject &parsed);
    // savePortUsedInfo with the writing on a worker: thousands of lines take long to scramble.
    void savePortUsedInfoOffThread(QVector<todayFile::Record> records);
    void reportTodayFileSaved(bool ok, const QString &error);
    void removeFavourite(const QString &ip);
    bool orderTodayOrFavourites(bool descending, int typeinfo);
    struct PendingFavourite
    {
        QString ip;
        QString value; // "1"/"0" for a (un)favourite, the text for a remark
    };

public:
    // ================================================================================================
    // Static lines and balances (controller_static.cpp)
    // ================================================================================================

    Q_INVOKABLE QList<QObject *> getLongStaticInfo() const { return m_longStaticList; }
    Q_INVOKABLE QList<QObject *> getLongUsedStaticInfo() const { return m_longUsedStaticList; }
    Q_INVOKABLE QList<QObject *> getAllStaticBalanceInfo() const { return m_allStaticBalanceList; }
    Q_INVOKABLE QList<QObject *> getUsStaticBalanceInfo() const { return m_usStaticBalanceList; }

    Q_INVOKABLE void getStaticLineList(QString code, QString country);
    // Takes a static line; ip and port become the binding setStaticPort sends once it is taken.
    Q_INVOKABLE void putStaticLineList(QString country, QString ip, int port, QString use_type);
    Q_INVOKABLE void putStaticUsed();
    Q_INVOKABLE void getStaticLineInfo();
    Q_INVOKABLE void getStaticBalance();
    Q_INVOKABLE void set_Static_Used(QString id);
    // Binds the connect address and port to the transit service; forward is the line's upstream.
    Q_INVOKABLE void setStaticPort(QString area, QString forward, QString sync);
    // Makes ip and port the binding setStaticPort sends next.
    Q_INVOKABLE void setStaticBindTarget(QString ip, int port);
    Q_INVOKABLE void getAllCountryList();
    Q_INVOKABLE void delStaticLine(QString id);
    Q_INVOKABLE void get_LongIp_renew(QString static_id, QString ipid);
    Q_INVOKABLE QString getDetailList(QString country, QString info);
    Q_INVOKABLE QStringList getDetail_List(QString country, QString show);
    Q_INVOKABLE void goSetLongIpUsedSave(int index);
    Q_INVOKABLE bool goLoginTiqu(int index);
    Q_INVOKABLE void setFreeOwnIp(int index);
    Q_INVOKABLE void checkLongIpOnline();
    // The taken lines as "LongUsedList.json" keeps them.
    Q_INVOKABLE bool readLongUsedInfo();
    // Seconds a taken line has left (0 once it ended); the screens write it in the user's language.
    Q_INVOKABLE qint64 staticSecondsLeft(QObject *line);

private:
    bool orderStaticLines(bool descending, int typeinfo);
    void applyTakenLines(const QJsonArray &data);
    ProxyServerInfo *staticLineToBind(const QString &ip);
    void dealStaticLineList(const QJsonObject &obj);
    void dealPutStatic(const QJsonObject &obj);
    void dealStaticUsed(const QJsonObject &obj);
    void dealStaticInfo(const QJsonObject &obj);
    void dealSetStaticPort(const QJsonObject &obj);
    void dealAllCountryList(const QJsonObject &obj);
    void dealDelStaticUsed(const QJsonObject &obj);
    void dealLongIP(const QJsonObject &obj);
    void dealSetStatic(const QJsonObject &obj);
    void dealStaticBalance(const QJsonObject &obj);

public:
    // ================================================================================================
    // Program proxy: agent channel, program and domain lists (controller_program.cpp)
    // ================================================================================================

    Q_INVOKABLE QList<QObject *> getProgramAppInfo() const { return m_programAppList; }
    Q_INVOKABLE QList<QObject *> getWhiteAppInfo() const { return m_whiteAppList; }
    Q_INVOKABLE QList<QObject *> getBlackAppInfo() const { return m_blackAppList; }
    Q_INVOKABLE QList<QObject *> getWhiteDomainInfo() const { return m_whiteDomainList; }
    Q_INVOKABLE QList<QObject *> getBlackDomainInfo() const { return m_blackDomainList; }
    Q_INVOKABLE QString getStart_Exe_name() const { return m_startExeName; }
    Q_INVOKABLE void setStart_Exe_name(QString value) { m_startExeName = value; }
    Q_INVOKABLE QString getIsDomainBlackWhite() const { return m_isDomainBlackWhite; }
    Q_INVOKABLE void setIsDomainBlackWhite(QString value) { m_isDomainBlackWhite = value; }
    Q_INVOKABLE QString getIsProgramBlackWhite() const { return m_isProgramBlackWhite; }
    Q_INVOKABLE void setIsProgramBlackWhite(QString value) { m_isProgramBlackWhite = value; }
    Q_INVOKABLE QString getIsDomain_BW() const { return m_isDomainBW; }
    Q_INVOKABLE void setIsDomain_BW(QString value) { m_isDomainBW = value; }
    Q_INVOKABLE QString getIsProgram_BW() const { return m_isProgramBW; }
    Q_INVOKABLE void setIsProgram_BW(QString value) { m_isProgramBW = value; }
    Q_INVOKABLE int getProgramPort() const { return m_programPort; }
    Q_INVOKABLE void setProgramPort(int value) { m_programPort = value; }
    Q_INVOKABLE int getProgramStatus() const { return m_programStatus; }
    Q_INVOKABLE void setProgramStatus(int value) { m_programStatus = value; }
    Q_INVOKABLE bool getisDriverStart() const { return m_isDriverStart; }
    Q_INVOKABLE void setisDriverStart(bool value) { m_isDriverStart = value; }
    Q_INVOKABLE bool getIsAutoProxy() const { return m_ports.modes.autoProxy; }
    Q_INVOKABLE void setIsAutoProxy(bool value) { m_ports.modes.autoProxy = value; }
    Q_INVOKABLE bool getIsStopProgramProxy() const { return m_isStopProgramProxy; }
    Q_INVOKABLE void setIsStopProgramProxy(bool value) { m_isStopProgramProxy = value; }
    Q_INVOKABLE bool getIsAddWhiteDomain() const { return m_isAddWhiteDomain; }
    Q_INVOKABLE void setIsAddWhiteDomain(bool value) { m_isAddWhiteDomain = value; }
    Q_INVOKABLE bool getIsAddBlackDomain() const { return m_isAddBlackDomain; }
    Q_INVOKABLE void setIsAddBlackDomain(bool value) { m_isAddBlackDomain = value; }
    Q_INVOKABLE bool getIsAddWhiteProgram() const { return m_isAddWhiteProgram; }
    Q_INVOKABLE void setIsAddWhiteProgram(bool value) { m_isAddWhiteProgram = value; }
    Q_INVOKABLE bool getIsAddBlackProgram() const { return m_isAddBlackProgram; }
    Q_INVOKABLE void setIsAddBlackProgram(bool value) { m_isAddBlackProgram = value; }
    Q_INVOKABLE bool getIsAddProgramProcess() const { return m_isAddProgramProcess; }
    Q_INVOKABLE void setIsAddProgramProcess(bool value) { m_isAddProgramProcess = value; }
    Q_INVOKABLE bool getAutoCloseProgram() const { return m_settings.autoCloseProgram; }
    Q_INVOKABLE void setAutoCloseProgram(bool value) { m_settings.autoCloseProgram = value; }
    Q_INVOKABLE bool getAutoStartApp() const { return m_settings.autoRunApp; }
    Q_INVOKABLE void setAutoStartApp(bool value) { m_settings.autoRunApp = value; }

    // Agent channel (controller_program.cpp): the channel job, commands to the agent, worker jobs 5 and 6.
    Q_INVOKABLE bool listen_port();
    Q_INVOKABLE bool send_listen_port(QString sendmsg);
    Q_INVOKABLE bool startThread(int threadid);

    // Lists (controller_program_lists.cpp).
    Q_INVOKABLE int getDomainListSize(QString model);
    Q_INVOKABLE void init_start_exe();
    Q_INVOKABLE bool read_program_info();
    Q_INVOKABLE bool save_program_info();
    void saveBlackWhiteList(int type, QList<QObject *> &list, QJsonArray array, QString &m_name);
    Q_INVOKABLE void getUser_Exe_Ico(QString exename, int type);
    Q_INVOKABLE void del_process_exe(QString exename, int type);
    Q_INVOKABLE bool checkUrlIsUsefull(QString url);
    Q_INVOKABLE bool addDomain(int type, QString domain);
    Q_INVOKABLE void delDomain(int type, QString domain);
    Q_INVOKABLE void add_or_del_Domain(int type, QString model);
    Q_INVOKABLE void add_or_del_Program(int type, QString model);
    Q_INVOKABLE void add_or_del_ProgramProcess(int type);
    Q_INVOKABLE void interfaceFromDomainList(int type);
    Q_INVOKABLE void addProgramExe();
    Q_INVOKABLE void delProgramExe();
    Q_INVOKABLE bool delProgramExe(QString msg);
    Q_INVOKABLE int start_exe_size();
    // Service addresses the agent always routes through the line ("DomainAD" by interfaceFromDomainList).
    QStringList resolutionList() const;

    // Control (controller_program_control.cpp).
    Q_INVOKABLE bool start_progrom_Proxy();
    Q_INVOKABLE void generate_Program_port();
    Q_INVOKABLE int check_ProgramDriver();
    Q_INVOKABLE bool check_ProgramDriverStatus();
    Q_INVOKABLE bool check_IsHaveDriverApp();
    Q_INVOKABLE bool dealkillProgramExe();
    Q_INVOKABLE bool auto_start_program_app();
    Q_INVOKABLE bool checkIfTheIpIsUsedByProgram(QString localProxy, QString selectIp);
    Q_INVOKABLE void repairDriverBtn();
    Q_INVOKABLE void resetHostBtn();
    Q_INVOKABLE void clearDNSBtn();
    Q_INVOKABLE void clearDNS();
    // Where the agent is started from (the data folder's tmp folder, where start-up deploys it).
    QString agentProgramPath() const;

    // Written by the channel thread, read by the main thread (guarded by m_agentPortsMutex).
    QString driverServerPort() const;
    void setDriverServerPort(const QString &port);
    QString agentListenPort() const;
    void setAgentListenPort(const QString &port);

    // ================================================================================================
    // Browsers: launch, clean-up, time zone, start-up shortcut (controller_browser.cpp)
    // ================================================================================================

    // Opens a web address in the default browser; a bare host name is taken as http.
    Q_INVOKABLE void jumpUrl(QString url);
    // Opens a file with the program the desktop associates with it.
    Q_INVOKABLE void openProgram(QString path);
    // Ends and clears the chosen browsers that are in the program list; proxyClientMessage 13.
    Q_INVOKABLE bool clear_browser_cache(bool chrome, bool firefox, bool ie, bool edge);
    // Firefox's release profiles: WebRTC off, and the window size of the selected resolution.
    Q_INVOKABLE void sendWebRtc();
    Q_INVOKABLE QStringList initResolutionList();
    Q_INVOKABLE void getBrowser_Resolution();
    Q_INVOKABLE bool setBrowserScreenResolution();
    // Time zone: the zone of a country ("time_zone.json"), setting it, and putting the start-up zone back.
    Q_INVOKABLE QString choice_time_zone(QString country);
    Q_INVOKABLE bool change_time_zone(QString place);
    Q_INVOKABLE bool get_now_time_zone();
    // Why the last change of the time zone failed ("" after a success).
    Q_INVOKABLE QString timeZoneError() const { return m_timeZoneError; }
    // At exit: the start-up zone back, when the client changed it.
    void restoreTimeZoneAtExit();
    // D-Bus connection (by name) that reaches the time and date service; the system bus unless a test
    // points elsewhere.
    void setTimeDateBus(const QString &connectionName) { m_timeDateBus = connectionName; }
    // Start-up entry of the client.
    Q_INVOKABLE bool createLink();
    Q_INVOKABLE bool deleteStratUpLink();
    // Ends every process of the current user with that executable name.
    void killProcess(const QString &name);
    // Ends processes by executable names (platform::endProcessesNamed); tests watch it instead of ending
    // the browsers of the user running them.
    using ProcessEnder = std::function<int(const QStringList &names)>;
    void setProcessEnder(ProcessEnder ender) { m_processEnder = std::move(ender); }

    Q_INVOKABLE QString getStartOpen() const { return m_settings.startopen; }
    Q_INVOKABLE void setStartOpen(QString value) { m_settings.startopen = value; }
    Q_INVOKABLE QString getselectedBrowser_Resolution() const { return m_selectedBrowserResolution; }
    Q_INVOKABLE void setselectedBrowser_Resolution(QString value) { m_selectedBrowserResolution = value; }
    Q_INVOKABLE bool getAutoclear() const { return m_settings.autoclear; }
    Q_INVOKABLE void setAutoclear(bool value) { m_settings.autoclear = value; }
    Q_INVOKABLE bool getClearEdge() const { return m_settings.clearedge; }
    Q_INVOKABLE void setClearEdge(bool value) { m_settings.clearedge = value; }
    Q_INVOKABLE bool getClearIE() const { return m_settings.clearie; }
    Q_INVOKABLE void setClearIE(bool value) { m_settings.clearie = value; }
    Q_INVOKABLE bool getClearChrome() const { return m_settings.clearchrome; }
    Q_INVOKABLE void setClearChrome(bool value) { m_settings.clearchrome = value; }
    Q_INVOKABLE bool getClearFirefox() const { return m_settings.clearfirefox; }
    Q_INVOKABLE void setClearFirefox(bool value) { m_settings.clearfirefox = value; }
    Q_INVOKABLE bool getAutoChangeTimeZone() const { return m_settings.autoChangeTimeZone; }
    Q_INVOKABLE void setAutoChangeTimeZone(bool value) { m_settings.autoChangeTimeZone = value; }
    Q_INVOKABLE bool getAutoDisableWebRtc() const { return m_settings.autoDisableWebRtc; }
    Q_INVOKABLE void setAutoDisableWebRtc(bool value) { m_settings.autoDisableWebRtc = value; }

    // ================================================================================================
    // Fingerprint browsers (controller_fingerprint.cpp)
    // ================================================================================================

    Q_INVOKABLE QList<QObject *> getBitWindowInfoList() const { return m_bitWindowList; }
    // Windows the user has configured (their "finger" note is "1"), in list order.
    Q_INVOKABLE QList<QObject *> getBitWindowInfoPopupList() const;
    QString firstBrowserBase() const { return m_firstBrowserBase; }
    QString secondBrowserBase() const { return m_secondBrowserBase; }
    // Lists the windows of both browsers (the second after the first answered or failed); qml_bit_info.
    Q_INVOKABLE void getBitWindowInfo();
    Q_INVOKABLE void getAdsbrowserList();
    // Points a window at a proxy; qml_update_bitsetting_finished.
    Q_INVOKABLE void setBitBrowser(QString id, int port, QString hostIp,
        QString proxyType = QStringLiteral("noproxy"), int proxyMethod = 2);
    // Opens a window (proxyClientMessage 102), closes one (qml_close_window_success).
    Q_INVOKABLE void openBitBrowserWindow(QString id, bool loadExtensions = true, bool extractIp = true);
    Q_INVOKABLE void closeBitBrowserWindow(QString id);
    // First browser only.
    Q_INVOKABLE void getBitWinodwDetails(QString id);
    Q_INVOKABLE void clearBitWindowCache(QString id);
    Q_INVOKABLE void addInfoToCountryList(QString id, QString country);
    // Marks the bound ports whose line has the address as allocated to a window.
    Q_INVOKABLE void setPortListAllocate(QString ip, QString bitName);
    Q_INVOKABLE bool checkOperate();
    Q_INVOKABLE bool checkBitExist(QString id);
    Q_INVOKABLE void changeBitPort(QString port);
    // "Bite" for a window of the first browser, else "ADS".
    Q_INVOKABLE QString getBiteAdsType(QString id);
    // Base address of a browser's interface: "ads" the second, anything else the first ("num": none).
    Q_INVOKABLE void setBrowserApiUrl(QString apiUrl, QString apiType);
    Q_INVOKABLE QString getBrowserApiUrl(QString apiType);
    QList<QObject *> bitCountryList() const { return m_bitCountryList; }

    // The two senders of the browsers' interfaces (no service headers); answers go to replyReadyRead.
    void sendJsonPost(const QString &address, const QByteArray &body);
    void sendQueryGet(const QString &address, const QUrlQuery &query);
    // Watchdogs of the two senders; tests shorten them.
    void setFingerprintTimeoutsMs(int postMs, int getMs)
    {
        m_jsonPostTimeoutMs = postMs;
        m_queryGetTimeoutMs = getMs;
    }

private:
    void dealBitBrowserList(const QJsonObject &obj);
    void dealAdsBrowserList(const QJsonObject &obj);
    void dealBrowserSettingUpdated(const QJsonObject &obj);
    void dealBrowserWindowOpened(const QJsonObject &obj);
    void dealBrowserCacheCleared(const QJsonObject &obj);
    void dealBrowserWindowClosed(const QJsonObject &obj);
    bool isBitWindow(const QString &id) const;
    // A list request of a browser hung or failed: the listing goes on as if it had answered nothing.
    void onFingerprintListLost(const QString &address);

public:
    // ================================================================================================
    // UI configuration, languages and help links (controller_ui.cpp)
    // ================================================================================================

    Q_INVOKABLE QString getLanguageCode() const { return m_languageCode; }
    Q_INVOKABLE void setLanguageCode(QString value) { m_languageCode = value; }
    Q_INVOKABLE QString getIspProxyGuideWeb() const { return m_links.ispProxyGuide; }
    Q_INVOKABLE QString getProgramProxyGuideWeb() const { return m_links.programProxyGuide; }
    Q_INVOKABLE QString getAutoProxyGuideWeb() const { return m_links.autoProxyGuide; }
    Q_INVOKABLE QString getPortForwardGuideWeb() const { return m_links.portForwardGuide; }
    Q_INVOKABLE QString getStaticProxyGuideWeb() const { return m_links.staticProxyGuide; }

    // Chooses the language at start: the stored choice, else the system locale's language.
    Q_INVOKABLE void init_language();
    // Asks the service for its language list; each entry is shown with qml_language_showlist.
    Q_INVOKABLE void searchLanguageList();
    // Switches to the listed language of that name, fetching its file first when it is not at hand.
    Q_INVOKABLE void choiceLanguageList(QString name);
    // The entries of the last language list answer: {name, code, url, img[, md5]}.
    Q_INVOKABLE QVariantList getLanguageList() const { return m_languageList.toVariantList(); }
    // True when text holds a character a password may not carry: white space or a control character.
    Q_INVOKABLE bool checkSpecailText(QString text) const;
    // Text at member value of member key of a configuration object nothing fills: always "".
    Q_INVOKABLE QString getProperty(QString key, QString value) const;
    // Where fetched language files and language flags are kept.
    QString languageFolder() const;
    QString languageFlagFolder() const;

private:
    void dealLanguageList(const QJsonObject &obj);
    // Stores the chosen file and tells the screens to load it.
    void announceLanguageFile(const QString &path);
    // The file of a listed language at hand (shipped, else fetched before), or "" when it must be fetched.
    QString languageFileAtHand(const QJsonObject &entry) const;
    // Fetches a listed language's file; once it is checked and saved, switches to it if still chosen.
    void fetchLanguageFile(const QJsonObject &entry);
    void showLanguageFlag(const QJsonObject &entry, bool current);

public:
signals:
    // general
    void proxyClientMessage(int m_type, bool status, QString message);

    // account
    void loginStatus(bool status, QString message, QString popupTime);
    void loginOutStatus(bool status, QString message);
    void qml_register_status(bool status, QString message);
    void qml_forgetPasswd_status(bool status, QString message);
    void qml_getEmailCode(QString mode, bool status, QString message);
    void getUserIpNumsStatus(QString status, QString message);
    void userNoIpNums();
    void qml_frozen_time(bool status, QString message);

    // remote configuration
    void getConfigStatus(bool status, QString message);
    void qml_setPayUrlInfo(QString ispUrl, QString agentUrl, QString staticUrl);
    void qml_getBrowserListHelpUrl(QString adsUrl, QString byteUrl);
    void qml_icon_path(QString icon1Hover, QString icon1Default, QString icon2Hover, QString icon2Default,
        QString icon3Hover, QString icon3Default, QString icon4Hover, QString icon4Default);

    // updates
    void updateStatus(bool status, QString message);
    void sendDownloadUpdatePraProgress(int currentValue, int maxValue);
    void sendDownloadFileSuccess();

    // messages, banners, logs
    void set_vip_user_popup(QString img_path, QString img_path_left, QString jump_url);
    void set_user_right_popup(QString img_path, QString img_path_left, QString jump_url);
    void qmlSign_bool_initActivityList(bool success, int size);
    void feedback_success(bool status, QString message);
    void qml_message(bool flag);
    void qml_msgDeleteIds(int total);
    void qml_delete_success();
    void qml_read_all_msg(QString nowID);
    void qml_bool_is_not_read(bool flag);
    void qml_icon_downfinished();

    // crash report
    void isHaveCrashDmpSignal(QString path);

    // area catalogue
    void getAreaListStatus(bool status, QString message);
    void download_ISP_success();
    void download_ZIP_success();

    // line list
    void getLineListStatus(bool status, QString message);
    void qmlorderby_success();
    void setPutLotPortEnd(QString ip, int port, int number, int type, bool success);

    // transit service
    void qml_setApiPort();
    void qml_clearList();

    // port sessions
    void qml_get_use_ip_info(QString nowIP, QString nowPort, QString type, QString bindip, QString bindcity,
        QString country, QString isp, QString line_type, QString allocate);
    void setPortSessionStatus(bool status, QString message);
    // Time to open a connection through the port and to the first answer byte (ms), and the exit address
    // the probe saw; error says why when ok is false.
    void portLineChecked(int port, bool ok, int connectMs, int firstByteMs, QString exitIp, QString error);
    // One row per bound port: {port, up, down, connections} (bytes its clients sent and received, open
    // client connections).
    void portTrafficUpdated(QVariantList rows);
    void freePortStatus(bool status, QString message);
    void freeOnePortStatus(bool status, QString message);
    void checkIpStatus(bool status, QString ip, QString message, QString tips_t, bool showTip);
    void setAutoProxysession(bool status, QString message);
    void setlocalProxyAndProxyInfo(QString localproxy, QString proxyInfo);

    // today, favourites, history
    void proxyTodayServerempty();
    void qml_favorite();
    void qml_unfavorite();
    void qml_favorite_remark();
    void qml_batch_delete_ips();

    // static IPs
    void qml_longIpOperationState(QString state, QString msg);
    void qml_long_staic_status(int m_type, bool status, QString message);
    void qml_get_static_ipnums(bool status, int us_ip, int all_ip, QString message);
    void qml_get_detail_Tamselinfo(QString pak_name, int ipnum, int ipId);
    void qml_get_detail_info(QString pak_name, int ipnum);
    void qml_static_balance();
    void qml_allcountry_list(bool status, QString country, QString message);

    // program proxy
    void readProgramInfoStatus(bool status, QString message);
    void addProgramApp(bool status, QString message);
    void qml_ProgramAppNotSupport();
    void qml_domainExist();
    void qml_set_customPort();

    // fingerprint browsers
    void qml_update_bitsetting_finished();
    void qml_bit_info();
    void qml_close_window_success();

    // languages
    void qml_language_showlist(QString tmp, QString img);
    void qml_choice_language(QString code);
    void qml_languageshow(QString name, QString path);

    // window
    void showMainApps(int nState, QString msg, QString msg1);

    // time-outs
    void loginTimeout();
    void loginOutTimeout();
    void getConfigTimeout();
    void getUserIpNumsTimeout();
    void updateTimeout();
    void setPortSessionTimeout();
    void freePortTimeout();
    void freeOnePortTimeout();
    void getAreaListTimeout();
    void getLineListTimeout();
    void checkIpTimeout();
    void getServerStatusApiTimeout();
    void putTodayListApiTimeout();
    void getTodayListApiTimeout();

    // declared for the screens only; nothing in Controller emits them
    void changeSessionStatus(bool status, QString message);
    void addProxyStatus(bool status, QString message);
    void deleteProxyStatus(bool status, QString message);
    void init_start_open(QString msg);
    void getSuccessPortStatus(bool status);
    void qml_black_white_list(int type, bool status, QString message);
    void qml_details_info(QString type, QString remain);
    void qml_read_msg();
    void qml_add_country(QString id, QString countryCode);
    void qml_bool_bit_health(bool flag);

public slots:
    void sendUpDmpFile(QString path); // account (crash upload)
    void boolfinishthread(bool success, int threadid); // program proxy (worker jobs)
    void readPendingDatagrams(); // program proxy (spare socket)
    void readExeStandardOutPut(); // transit service (child process)
    void readExeErrorOutPut(); // transit service (child process)
    void onProcessStart(); // transit service (child process)
    void onProcessFinished(int exitCode); // transit service (child process)
    void replyReadyRead(); // request routing
    void slotError(); // request routing
    void onDownloadProgress(qlonglong currentValue, qlonglong maxValue); // account (updates)
    void onFinished(); // account (updates)
    void onProgramStart(bool status); // program proxy
    void onAddProgramAppStart(); // program proxy
    void onDeleteProgramAppStart(QString status); // program proxy
    void onExitProgramAppStart(); // program proxy
    void killProgramExeSuccess(bool status); // program proxy
    void startProgramExeSuccess(bool status); // program proxy
    void onChangeDriverModer(bool status); // program proxy
    void setApiPort(QJsonObject obj); // transit service
    void byteDownloadFinish(bool success, int index, QString downLoadPath); // area catalogue

private:
    explicit Controller(QObject *parent = nullptr);
    Q_DISABLE_COPY(Controller)

    // ---- shell core ----
    void initDeploymentValues();
    void initLocalAddresses();
    // Deletes the elements (later: the screens may still hold them) and empties the list.
    static void clearObjectList(QList<QObject *> &list);
    // What a handler whose subject is not built yet does with an answer.
    static void logUnhandledReply(const char *handler, const QJsonObject &obj);
    void onPortExpiryTick(); // ports and lines of the day (controller_ports.cpp)

    QNetworkAccessManager *m_networkManager = nullptr;
    QUdpSocket *m_spareSocket = nullptr;
    QProcess *m_process = nullptr;
    QTimer *m_portExpiryTimer = nullptr;
    int m_portExpiryIntervalMs = 30000;

    int m_localPort = 8890;
    QString m_localServiceUrl;
    QString m_localIp;
    QString m_apiIp;
    QStringList m_localIpList;
    QString m_unionId;
    QString m_updateFileName = QStringLiteral("Tamsel_S5_Proxy_temp.exe");
    QString m_version = QStringLiteral("122");
    QString m_showVersion = QStringLiteral("1.2.2");
    bool m_isDebug = false;
    bool m_isTD = false;
    bool m_isChangeLan = false;
    int m_limitTimer = 60;
    bool m_isEncry = true;
    QString m_dataFolder;
    QString m_startupFolder;
    QString m_currentTimeZone;

    // ---- settings file and INI stores ----
    QString m_installFolder;

    // ---- request framing and reply routing ----
    void armWatchdog(QNetworkReply *reply, const QString &address);
    void abandonReply(QNetworkReply *reply);
    void reportTransportFailure(QNetworkReply *reply, const QString &address);

    // Links, addresses and intervals of the remote configuration (built-in defaults until it arrives).
    RemoteLinks m_links;
    // The settings file's own values (flags of the browser and program parts, start-up entry); the
    // account, ports and limit countries it also holds live with their owners.
    SettingsData m_settings;
    QString m_clientBaseUrl;
    QString m_apiBaseUrl;
    QString m_testBaseUrl;
    QString m_extraCaFile;
    int m_requestTimeoutMs = 50000;
    bool m_isUpdate = false;

    // ---- account, remote configuration, updates, messages ----
    bool m_isLogin = false;
    int m_levelNum = 0;
    int m_totalMoney = 0;
    QString m_emailCode;
    QString m_userForgotPasswd;
    QString m_rechargeUrl;
    QString m_inviterUrl;
    QString m_resourceHost;
    QList<QObject *> m_msgCenterList;
    QString m_signInPopupTime;
    QString m_signInJumpUse;
    QList<QObject *> m_iconList; // IconInfo, appended by every configuration answer
    bool m_iconDownloadRunning = false;
    // False only for the IP check that follows a balance answer.
    bool m_showTip = true;
    UpdateDownload m_updateDownload;
    QPointer<QNetworkReply> m_updateReply;
    MessageBook m_messageBook;
    QString m_popupPlace;
    QString m_popupJumpUrl;
    QVariantList m_bannerList;

    // ---- area catalogue ----
    AreaCatalogue m_area;
    QString m_timeZoneUrl;
    QString m_limitCountry;
    // Address of each reference file being fetched, by ReferenceFile; empty when none is under way.
    std::array<QString, 4> m_referenceDownloads;
    int m_downloadTimeoutMs = 60000;
    QList<QObject *> m_countryFlagList; // CountryInfo, from the last country list answer
    QHash<QString, QString> m_countryNames; // lower-cased code -> name, from the same answer
    bool m_flagFetchRunning = false;
    bool m_flagFetchAgain = false; // a newer list arrived while pictures were fetched

    // ---- lines ----
    LineList m_lineList { this, &Controller::getRandomString };
    bool m_isProxyRefresh = false;
    bool m_isTimerToGetline = false;

    // ---- transit ----
    bool m_isStart = false;
    bool m_transitFirstStart = true; // cleared by the first accepted detached start

    // ---- ports ----
    PortSessions m_ports;
    QQueue<BindRequest> m_rebindQueue;
    bool m_rebindInFlight = false;
    QString m_checkedSn; // sn of the last line check: its answer does not name the line

    // ---- today / favourites / history ----
    QList<QObject *> m_todayList;
    QList<QObject *> m_favoriteList;
    QList<QObject *> m_historyList;
    LineCopies m_todayCopies { { LineKey::Address, LineKey::Latency, LineKey::Country, LineKey::State,
        LineKey::City, LineKey::Postal, LineKey::Isp, LineKey::BindTime, LineKey::OnLine, LineKey::Expiry } };
    LineCopies m_favouriteCopies { { LineKey::Address, LineKey::Latency, LineKey::Country, LineKey::State,
        LineKey::City, LineKey::Postal, LineKey::Isp, LineKey::OnLine } };
    QString m_batchSelection;
    QString m_offlineIps;
    QQueue<PendingFavourite> m_pendingCollects;
    QQueue<PendingFavourite> m_pendingRemarks;
    QQueue<QString> m_pendingDeletes;
    std::function<qint64()> m_clock;
    int m_todayJobs = 0;
    // The file's writes, from this thread and from workers: the newest asked for wins.
    struct TodayFileWrites
    {
        QMutex lock;
        quint64 latest = 0; // guarded by lock
    };
    std::shared_ptr<TodayFileWrites> m_todayFileWrites = std::make_shared<TodayFileWrites>();

    // ---- static ----
    QList<QObject *> m_longStaticList;
    QList<QObject *> m_longUsedStaticList;
    QList<QObject *> m_allStaticBalanceList;
    QList<QObject *> m_usStaticBalanceList;
    LineCopies m_staticCopies { { LineKey::Address, LineKey::Latency, LineKey::Country, LineKey::City,
        LineKey::Isp } };
    LineCopies m_takenCopies { { LineKey::Address, LineKey::Latency, LineKey::Country, LineKey::State,
        LineKey::City, LineKey::Postal, LineKey::Isp } };
    QJsonObject m_staticQuota; // "data" of the last quota answer
    QQueue<QString> m_pendingStaticReleases; // addresses of the taken lines being given back

    // ---- program proxy ----
    QList<QObject *> m_programAppList;
    QList<QObject *> m_whiteAppList;
    QList<QObject *> m_blackAppList;
    QList<QObject *> m_whiteDomainList;
    QList<QObject *> m_blackDomainList;
    QString m_startExeName;
    QString m_isDomainBlackWhite = QStringLiteral("false");
    QString m_isProgramBlackWhite = QStringLiteral("false");
    QString m_isDomainBW = QStringLiteral("true");
    QString m_isProgramBW = QStringLiteral("true");
    int m_programPort = 0;
    int m_programStatus = 0;
    bool m_isDriverStart = false;
    bool m_isStopProgramProxy = false;
    bool m_isAddWhiteDomain = false;
    bool m_isAddBlackDomain = false;
    bool m_isAddWhiteProgram = false;
    bool m_isAddBlackProgram = false;
    bool m_isAddProgramProcess = false;
    int m_walkCounter = 0; // position of the "ADD" / "DELETE" walk over the start list
    QString m_whiteAppNames;
    QString m_blackAppNames;
    QString m_whiteDomainNames;
    QString m_blackDomainNames;
    // The blocking halves of jobs 5 and 6, on copies of the lists (they run on a worker thread).
    static bool endStartListPrograms(const QString &startList);
    static bool startPrograms(const QStringList &exePaths);
    QString programListFile() const;
    ProgramInfo *addProgramEntry(QList<QObject *> &list, const QString &exePath, const QString &name,
        const QString &linkName, const QString &iconPath);
    void pushCommands(const QString &keyword, const QStringList &items);
    void pushEntries(const QString &keyword, const QList<QObject *> &list, bool used);
    void runRepairTool(const QString &action);
    mutable QMutex m_agentPortsMutex; // guards the two port texts below
    QString m_driverServerPort;
    QString m_agentListenPort;

    // ---- browsers ----
    QString m_selectedBrowserResolution;
    QString m_browserDefaultWidth = QStringLiteral("1024");
    QString m_browserDefaultHeight = QStringLiteral("768");
    QString m_timeDateBus;
    QString m_timeZoneCountry; // country of the last zone looked up: the territory of its zone
    QString m_timeZoneError;
    bool m_timeZoneChanged = false;
    ProcessEnder m_processEnder;

    // ---- fingerprint browsers ----
    QList<QObject *> m_bitWindowList;
    QList<QObject *> m_bitCountryList; // BitWindowInfo with id and country only
    int m_jsonPostTimeoutMs = 60000;
    int m_queryGetTimeoutMs = 30000;
    QString m_firstBrowserBase = QStringLiteral("http://127.0.0.1:54345");
    QString m_secondBrowserBase = QStringLiteral("http://127.0.0.1:50325");

    // ---- UI configuration and languages ----
    QString m_languageCode = QStringLiteral("en");
    QJsonArray m_languageList;
    QJsonObject m_propertyObject; // read by getProperty; nothing fills it
    QHash<QString, QPointer<QNetworkReply>> m_languageDownloads; // by language code
};
