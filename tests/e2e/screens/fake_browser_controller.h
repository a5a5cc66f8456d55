#pragma once

// Stands in for Controller behind the QML name "Controller" while the settings and fingerprint-browser
// screens are tested on their own: the invokable names, argument lists and signals those screens use. It
// records every call ("name(arg|arg|...)") and answers only when the test tells it to.

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>

class FakeBrowserController : public QObject
{
    Q_OBJECT
public:
    explicit FakeBrowserController(QObject *parent = nullptr);

    // Five windows (three of the first browser, two of the second), the second and fourth configured.
    void reset();
    // Answers a listing: qml_bit_info with the windows held.
    void answerWindows();
    // Answers getPortForwordList: the rows of 127.0.0.1:10000..10003, the first two bound.
    void answerPorts();
    int countCalls(const QString &prefix) const;

    QStringList calls;
    QList<QObject *> windows;
    QString allocatedName; // what the bound port 10000 shows as its window
    bool configured = true;
    QList<int> released; // ports the screen released: free in the next answer
    // The stored Firefox window size ("" for none) is set with setselectedBrowser_Resolution.

    // ---- what the screens call ----
    Q_INVOKABLE QString getLocalIp() const { return QStringLiteral("192.168.7.20"); }
    // What the language texts of the screens need.
    Q_INVOKABLE QString installFolder() const
    {
        return qEnvironmentVariable("KAVOLI_BUILD_DIR") + QStringLiteral("/bin");
    }
    Q_INVOKABLE QString getProperty(QString, QString) const { return QString(); }
    // What the settings' general tab and the language chooser use.
    Q_INVOKABLE void searchLanguageList() { record("searchLanguageList", {}); }
    Q_INVOKABLE void choiceLanguageList(QString name) { record("choiceLanguageList", { name }); }
    Q_INVOKABLE QString getStartOpen() const { return QStringLiteral("0"); }
    Q_INVOKABLE void setStartOpen(QString value) { record("setStartOpen", { value }); }
    Q_INVOKABLE QString getLanguageCode() const { return QStringLiteral("en"); }
    Q_INVOKABLE QString getHelpUrl() const { return QStringLiteral("https://kavoli.test/help"); }
    Q_INVOKABLE void jumpUrl(QString url) { record("jumpUrl", { url }); }
    Q_INVOKABLE void sendOperateLog(QString operate, QString param)
    {
        record("sendOperateLog", { operate, param });
    }
    Q_INVOKABLE void setconfigdata(QString title, QString key, QString keyvalue);
    Q_INVOKABLE void deleteconfignodedata(QString title) { record("deleteconfignodedata", { title }); }
    Q_INVOKABLE void saveConfigToFile() { record("saveConfigToFile", {}); }

    Q_INVOKABLE void getBitWindowInfo() { record("getBitWindowInfo", {}); }
    Q_INVOKABLE QList<QObject *> getBitWindowInfoList() const { return windows; }
    Q_INVOKABLE QList<QObject *> getBitWindowInfoPopupList() const;
    Q_INVOKABLE void setBitBrowser(QString id, int port, QString hostIp, QString proxyType, int proxyMethod);
    Q_INVOKABLE bool checkOperate() { return configured; }
    Q_INVOKABLE void openBitBrowserWindow(QString id, bool loadExtensions, bool extractIp)
    {
        record("openBitBrowserWindow", { id, loadExtensions, extractIp });
    }
    Q_INVOKABLE void closeBitBrowserWindow(QString id) { record("closeBitBrowserWindow", { id }); }
    Q_INVOKABLE void clearBitWindowCache(QString id) { record("clearBitWindowCache", { id }); }
    Q_INVOKABLE void setPortListAllocate(QString ip, QString bitName);

    Q_INVOKABLE void getPortForwordList() { record("getPortForwordList", {}); }
    Q_INVOKABLE void freeProxyPort() { record("freeProxyPort", {}); }
    Q_INVOKABLE void freeOneProxyPort(int port)
    {
        record("freeOneProxyPort", { port });
        released << port;
    }
    Q_INVOKABLE int get_free_PortNum() const { return m_freePort; }
    Q_INVOKABLE void set_free_PortNum(int value);
    Q_INVOKABLE void setFreeOwnIp(int index) { record("setFreeOwnIp", { index }); }

    Q_INVOKABLE bool clear_browser_cache(bool chrome, bool firefox, bool ie, bool edge);
    Q_INVOKABLE void sendWebRtc() { record("sendWebRtc", {}); }
    Q_INVOKABLE bool get_now_time_zone();
    Q_INVOKABLE QStringList initResolutionList();
    Q_INVOKABLE QString getselectedBrowser_Resolution() const { return m_resolution; }
    Q_INVOKABLE void setselectedBrowser_Resolution(QString value);
    Q_INVOKABLE void getBrowser_Resolution() { record("getBrowser_Resolution", {}); }
    Q_INVOKABLE bool setBrowserScreenResolution();
    Q_INVOKABLE bool getAutoclear() const { return false; }
    Q_INVOKABLE void setAutoclear(bool value) { record("setAutoclear", { value }); }
    Q_INVOKABLE bool getClearChrome() const { return true; }
    Q_INVOKABLE void setClearChrome(bool value) { record("setClearChrome", { value }); }
    Q_INVOKABLE bool getClearFirefox() const { return false; }
    Q_INVOKABLE void setClearFirefox(bool value) { record("setClearFirefox", { value }); }
    Q_INVOKABLE bool getClearIE() const { return false; }
    Q_INVOKABLE void setClearIE(bool value) { record("setClearIE", { value }); }
    Q_INVOKABLE bool getClearEdge() const { return false; }
    Q_INVOKABLE void setClearEdge(bool value) { record("setClearEdge", { value }); }
    Q_INVOKABLE bool getAutoDisableWebRtc() const { return false; }
    Q_INVOKABLE void setAutoDisableWebRtc(bool value) { record("setAutoDisableWebRtc", { value }); }
    Q_INVOKABLE bool getAutoChangeTimeZone() const { return true; }
    Q_INVOKABLE void setAutoChangeTimeZone(bool value) { record("setAutoChangeTimeZone", { value }); }

signals:
    void proxyClientMessage(int m_type, bool status, QString message);
    void qml_clearList();
    void qml_get_use_ip_info(QString nowIP, QString nowPort, QString type, QString bindip, QString bindcity,
        QString country, QString isp, QString line_type, QString allocate);
    void freePortStatus(bool status, QString message);
    void freeOnePortStatus(bool status, QString message);
    void qml_update_bitsetting_finished();
    void qml_bit_info();
    void qml_close_window_success();
    void qml_bool_bit_health(bool flag);
    void qml_language_showlist(QString tmp, QString img);
    void qml_choice_language(QString code);
    void qml_languageshow(QString name, QString path);
    void freePortTimeout();

private:
    void record(const QString &name, const QVariantList &args);
    int m_freePort = 0;
    QString m_resolution = QStringLiteral("1024 x 768");
};
