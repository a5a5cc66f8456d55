#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>

// The local service (build/bin/kavoli-devservice) started on a free port for one test, with its control
// paths: faults per path, the last request seen on a path, reset.
class DevService
{
public:
    ~DevService();

    // extraArgs e.g. {"--https", "--ca-out", file}. False with errorString() when it does not come up.
    bool start(const QStringList &extraArgs = {});
    QString baseUrl() const { return m_baseUrl; }
    qint64 processId() const { return m_process.processId(); }
    QString errorString() const { return m_error; }

    bool fault(const QJsonObject &fault);
    bool reset();
    // The last request on path as the service saw it ({"method","path","headers","fields"}); empty when
    // none came.
    QJsonObject last(const QString &path);

    static QString programPath();

private:
    QByteArray call(const QByteArray &method, const QString &path, const QByteArray &body, int *status);

    QProcess m_process;
    QString m_baseUrl;
    QString m_error;
};
