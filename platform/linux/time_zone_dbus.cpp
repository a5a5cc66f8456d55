/*
 * Asks the timedated service on the system D-Bus to change the system time zone. systemBusName()
 * gives the name of the shared system-bus connection; callers pass it to setSystemTimeZone(),
 * which looks that connection up by name instead of opening its own.
 */
#include "platform/browser_system.h"
#include "platform/platform_log.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

namespace platform {

namespace {
const char kService[] = "org.freedesktop.timedate1";
const char kPath[] = "/org/freedesktop/timedate1";
// A blocking call waits up to 25 seconds for the service to answer.
const int kCallTimeoutMs = 25000;
} // namespace

QString systemBusName()
{
    return QDBusConnection::systemBus().name();
}

bool setSystemTimeZone(const QString &busName, const QString &ianaId, QString *error)
{
    // error must not be null: both failure paths write to it.
    const QDBusConnection bus(busName);
    if (!bus.isConnected()) {
        *error = QStringLiteral("no connection to the system bus");
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
        QLatin1String(kService), QStringLiteral("SetTimezone"));
    // Not interactive: the client never asks for a password on the user's behalf.
    call << ianaId << false;
    // QDBus::Block waits for the reply. Any error reply, including a refused authorisation,
    // arrives as an ErrorMessage and is reported through error.
    const QDBusMessage answer = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        *error = answer.errorName() + QStringLiteral(": ") + answer.errorMessage();
        qCWarning(lcPlatform).noquote() << "set time zone" << ianaId << "refused:" << *error;
        return false;
    }
    return true;
}

} // namespace platform
