#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>

// The local service started for one test run on a free port, with its control paths.
class DevService
{
public:
    ~DevService();

    // Starts build/bin/kavoli-devservice --port 0 and waits for its "listening on" line.
    bool start(const QStringList &extraArgs = {});
    QString baseUrl() const { return m_baseUrl; }

    // POST /__control/fault; `fault` holds "path", "mode" and the mode's values.
    bool fault(const QJsonObject &fault);
    bool reset();
    // GET /__control/last?path=...: the last request the service received on that path.
    QJsonObject last(const QString &path);
    // Plain GET of a path of the service, for checking what it serves.
    QByteArray get(const QString &path);

private:
    QByteArray request(const QByteArray &verb, const QString &path, const QByteArray &body = {});

    QProcess m_process;
    QString m_baseUrl;
};
