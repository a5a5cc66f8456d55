#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

// The texts of the screens ("kw.UiConfig"): one language file, a JSON object of UI ids, each an object of
// keys. Keys named "source" or containing "img" name pictures under the UI folder and come back as file
// addresses. In reload mode ("--uireload") a file is applied again only when its bytes changed, so a
// translator can edit it while the client runs.
class UiConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName WRITE SetFileName NOTIFY fileNameChanged)
    Q_PROPERTY(QString filderName READ filderName WRITE SetFilderName NOTIFY filderNameChanged)
    // Where the shipped language files are; the program's folder unless set.
    Q_PROPERTY(QString installFolder READ installFolder WRITE setInstallFolder)
public:
    explicit UiConfig(QObject *parent = nullptr);

    QString fileName() const { return m_fileName; }
    void SetFileName(const QString &name);
    QString filderName() const { return m_filderName; }
    void SetFilderName(const QString &name);

    Q_INVOKABLE void initConfig(QString oemname);
    Q_INVOKABLE void loadUiConfig();
    Q_INVOKABLE QVariant getUiData(QString qstrUid, QString qstrKey) const;
    Q_INVOKABLE QVariant GetPngPath(QString qstrUid, QString qstrKey) const;
    Q_INVOKABLE QVariant GetUi(QString qstrUid, QString qstrKey) const;
    Q_INVOKABLE QVariant CreateObject(QString qstrUid, QString qstrKey) const;

    Q_INVOKABLE void SetIsUiReload(bool value) { m_reload = value; }
    Q_INVOKABLE bool GetIsUiReload() const { return m_reload; }
    Q_INVOKABLE void SetJsonParseError(bool value) { m_parseError = value; }
    Q_INVOKABLE bool GetJsonParseError() const { return m_parseError; }

    void setInstallFolder(const QString &folder) { m_installFolder = folder; }
    QString installFolder() const { return m_installFolder; }
    // The shipped file a damaged one falls back to, chosen by the damaged file's name.
    static QString fallbackFile(const QString &installFolder, const QString &damagedFile);

signals:
    void fileNameChanged(QString arg);
    void filderNameChanged(QString arg);
    void cplusSignalUiReload(QString qstrValue, int nValue);
    void cplusSignalUiReload(QString qstrValue);
    void cplusSignalTimer(int nValue);
    void cplusSignalUpdateData(QString qstrKey, QVariant varValue, QString qstrAppPath);

private:
    // Picture keys become file addresses under the UI folder.
    QVariant presented(const QString &key, const QVariant &value) const;
    void apply(const QJsonObject &language);
    // One load of fileName; false when its bytes are no JSON object.
    bool loadOnce();

    QString m_fileName;
    QString m_filderName;
    QString m_installFolder;
    QString m_oemName;
    QJsonObject m_uiData;
    QByteArray m_lastHash;
    bool m_reload = false;
    bool m_parseError = false;
};
