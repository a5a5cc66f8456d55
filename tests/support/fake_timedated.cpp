// Stand-in for the system's time and date service on a private session bus: answers SetTimezone like the
// real one (known zones taken, unknown ones refused, the zones named on its command line refused for lack of
// rights) and keeps the zone as its Timezone property. The machine's
// own clock and zone are never touched.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTimeZone>

#include <cstdio>

class TimeDate : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")
    Q_PROPERTY(QString Timezone READ timezone)
    Q_PROPERTY(int Calls READ calls)

public:
    TimeDate(const QString &zone, const QStringList &denied)
        : m_zone(zone)
        , m_denied(denied)
    { }
    QString timezone() const { return m_zone; }
    int calls() const { return m_calls; }

public slots:
    void SetTimezone(const QString &zone, bool interactive)
    {
        Q_UNUSED(interactive)
        ++m_calls;
        if (m_denied.contains(zone)) {
            // What the real service answers when the user may not change the zone without a password.
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
                QStringLiteral("Interactive authentication required."));
            return;
        }
        if (!QTimeZone::isTimeZoneIdAvailable(zone.toUtf8())) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                QStringLiteral("Invalid or not installed time zone '%1'").arg(zone));
            return;
        }
        m_zone = zone;
        std::printf("SetTimezone %s\n", qPrintable(zone));
        std::fflush(stdout);
    }

private:
    QString m_zone;
    QStringList m_denied;
    int m_calls = 0;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Arguments: the zone it starts with, then zones it refuses to set for lack of rights.
    TimeDate service(app.arguments().value(1, QStringLiteral("Etc/UTC")), app.arguments().mid(2));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/timedate1"), &service,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
        || !bus.registerService(QStringLiteral("org.freedesktop.timedate1"))) {
        std::fprintf(stderr, "fake_timedated: cannot register on the session bus\n");
        return 1;
    }
    return app.exec();
}

#include "fake_timedated.moc"
