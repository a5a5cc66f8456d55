#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// The service's answer to the update check, read by the update screen through "Qt.UpdateInfo".
class UpdateInfo : public QObject
{
    Q_OBJECT
public:
    static UpdateInfo *instance();

    Q_INVOKABLE bool getForceUpate() const { return m_forceUpdate; }
    Q_INVOKABLE QString getDesc() const { return m_desc; }
    Q_INVOKABLE QString getVersion() const { return m_version; }
    Q_INVOKABLE QString getShowVersion() const { return m_showVersion; }
    Q_INVOKABLE QString getDownloadPath() const { return m_downloadPath; }
    Q_INVOKABLE QString getDownUrl() const { return m_downUrl; }
    Q_INVOKABLE QString getExec_type() const { return m_execType; }
    // Integrity of the offered installer; empty / -1 when the service does not state it.
    Q_INVOKABLE QString getMd5() const { return m_md5; }
    Q_INVOKABLE qint64 getSize() const { return m_size; }

    // Replaces every field from the "data" member of the check_version answer.
    void fill(const QJsonObject &data);

private:
    UpdateInfo() = default;

    bool m_forceUpdate = false;
    QString m_desc;
    QString m_version;
    QString m_showVersion;
    QString m_downloadPath;
    QString m_downUrl;
    QString m_execType;
    QString m_md5;
    qint64 m_size = -1;
};
