/*
 * Runs a private dbus-daemon, connects to it under a named QDBusConnection, and launches helper
 * processes whose DBUS_SESSION_BUS_ADDRESS points at it. start() must succeed before connection()
 * or startService() are used, since both need m_name connected and m_address set. The destructor
 * disconnects first, then kills and deletes each service process, and kills the daemon last.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

// A D-Bus session bus of the test's own (dbus-daemon), connected under connectionName, with optional
// services started on it. Everything ends with the object.
class PrivateBus
{
public:
    explicit PrivateBus(const QString &connectionName)
        : m_name(connectionName)
    { }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(m_name);
        for (QProcess *service : m_services) {
            service->kill();
            service->waitForFinished(3000);
            delete service;
        }
        m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }

    // Empty when it started, else why not.
    QString start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return QStringLiteral("dbus-daemon is not installed");
        m_daemon.start(daemon,
            { QStringLiteral("--config-file=/usr/share/dbus-1/session.conf"), QStringLiteral("--nofork"),
                QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1") });
        if (!m_daemon.waitForStarted(5000))
            return QStringLiteral("dbus-daemon does not start");
        // --print-address=1 writes the bus address to stdout. This waits until a full line is
        // buffered or 5 s pass with no new data.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) { }
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        if (m_address.isEmpty())
            return QStringLiteral("dbus-daemon printed no address");
        // connectToBus registers the connection under m_name, and connection() later finds it by
        // that name.
        if (!QDBusConnection::connectToBus(m_address, m_name).isConnected())
            return QStringLiteral("cannot connect to ") + m_address;
        return QString();
    }

    QDBusConnection connection() const { return QDBusConnection(m_name); }
    QString address() const { return m_address; }

    // Starts program on the bus and waits until it owns serviceName.
    bool startService(const QString &program, const QStringList &arguments, const QString &serviceName)
    {
        auto *service = new QProcess;
        // The process is stored before it starts so the destructor reclaims it even when
        // startService returns false.
        m_services.append(service);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        service->setProcessEnvironment(env);
        service->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service->start(program, arguments);
        QElapsedTimer clock;
        clock.start();
        // The bus is polled every 20 ms for up to 10 s. A service that exits early ends the wait
        // at once with false.
        while (clock.elapsed() < 10000) {
            if (connection().interface()->isServiceRegistered(serviceName))
                return true;
            if (service->state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        return false;
    }

    // Ends the services started on the bus.
    void stopServices()
    {
        // The processes stay in m_services and are deleted only by the destructor.
        for (QProcess *service : m_services) {
            service->kill();
            service->waitForFinished(3000);
        }
    }

private:
    QString m_name;
    QString m_address;
    QProcess m_daemon;
    QList<QProcess *> m_services;
};
