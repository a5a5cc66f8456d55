#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class QObject;

// Values and rules of binding a line to a local port of the transit service. Nothing here holds state of
// its own; the port table and the batch modes build on it.
namespace port_session {

// qLineType of a port: a user's binding, one made through the extraction interface, a static line.
inline const QString kLineTypeNormal = QStringLiteral("normal");
inline const QString kLineTypeApi = QStringLiteral("api");
inline const QString kLineTypeLong = QStringLiteral("long");
// qAllocate of a bound port.
inline const QString kAllocated = QStringLiteral("Allocate");

// The area text of a binding: country code, city and state joined by hyphens, "random" for an empty one.
QString areaText(const QString &countryCode, const QString &city, const QString &state);

} // namespace port_session

// How long a binding counts as valid and how long a line of the day is kept, in seconds.
struct SessionAgeLimits
{
    qint64 validSeconds = 43200;
    qint64 lifeSeconds = 86400;

    // qExpired of a line bound at bindTime: 1 while its binding is valid, else 0.
    int expiredFlag(qint64 bindTime, qint64 now) const { return now - bindTime < validSeconds ? 1 : 0; }
    bool outlived(qint64 bindTime, qint64 now) const { return now - bindTime >= lifeSeconds; }
};

// What a binding reads of a line (a ProxyServerInfo).
struct LineFacts
{
    QString ip;
    QString server;
    QString sn;
    QString countryCode;
    QString country;
    QString city;
    QString state;
    QString forward;
    QString lineOperator;
    QString poolTag;
    int bindPort = 0;
    qint64 bindTime = 0;

    // Read through the line's properties (qIp, qProxyIp, qSn, ...); empty facts for nullptr.
    static LineFacts of(const QObject *line);
    QString area() const { return port_session::areaText(countryCode, city, state); }
};

// The arguments of one setPortSession call.
struct BindRequest
{
    QString ip;
    int port = 0;
    QString server;
    QString sn;
    int openPort = 0;
    QString area;
    QString forward;
    QString sync;
    QString lineOperator;
    QString poolTag;

    // A line of the day bound again to the port it had; the transit service keeps its open port.
    static BindRequest rebinding(const LineFacts &line);
    // A line bound afresh to a port by the all-port and automatic proxy modes.
    static BindRequest batchBinding(const LineFacts &line, int port);

    // The "/api/set_port_session" form values, in the order of the endpoint catalogue's fields
    // (user_session area session_id port open_port sn server ip forward sync operator pool_tag). The
    // catalogue marks which of them are sent scrambled.
    QStringList formValues(const QString &accountName, const QString &machineId) const;
};

// The parameters of a requested binding as kept in the binding memory: bind time, ip, port, server, sn,
// open port, area, forward and "0", joined by commas.
struct SessionRecord
{
    qint64 bindTime = 0;
    QString ip;
    int port = 0;
    QString server;
    QString sn;
    int openPort = 0;
    QString area;
    QString forward;

    static SessionRecord of(const BindRequest &request, qint64 now);
    QString text() const;
    // nullopt unless the text has the nine fields with numbers where numbers belong. A comma inside a
    // field makes a record unreadable: the format has no escape.
    static std::optional<SessionRecord> parse(const QString &text);
};

// Which binding the answer of "/api/set_port_session" completes, from the mode flags.
enum class BindingMode {
    LineList, // a line of the line list
    TodayOrFavourite, // a line of the day or a favourite bound again
    AutoProxy, // the first line of the auto-proxy list, to the program-proxy port
};

// The four mode flags the screens and the batch steps set (getIsTodayPort, getIsFavoritePort,
// getIsAutoProxy, getIsAllPortProxy). All-port mode comes on top of the line-list mode.
struct PortModeFlags
{
    bool today = false;
    bool favourite = false;
    bool autoProxy = false;
    bool allPort = false;

    BindingMode mode() const;
    void enterAllPortStep() { *this = { false, false, false, true }; }
    void enterAutoProxy() { *this = { false, false, true, false }; }
};

// What the expiry check and the re-binding of the lines of the day do to one line of the day.
enum class TodayLineAction {
    Keep, // nothing changes
    MarkValid, // qExpired = 1
    MarkExpired, // qExpired = 0
    Remove, // older than a line of the day lives
    Rebind, // bound again to its port (re-binding only)
};

namespace port_session {

// The 30 s check of one line of the day: Remove once outlived, MarkExpired once no longer valid, else Keep.
TodayLineAction expiryOfToday(const LineFacts &line, qint64 now, const SessionAgeLimits &limits);

// setAllTodayPortSession for one line: Rebind when it still holds a port of the range and its binding is
// valid, else MarkValid or MarkExpired by age.
TodayLineAction rebindOfToday(
    const LineFacts &line, qint64 now, int startPort, int portCount, const SessionAgeLimits &limits);

} // namespace port_session
