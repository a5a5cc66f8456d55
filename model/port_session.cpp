/*
 * Builds the values of one port binding and judges lines of the day by their age. LineFacts::of
 * reads a line once through its properties. BindRequest turns those facts into the
 * set_port_session form values, and SessionRecord writes and reads the comma-joined record of a
 * request. Nothing here keeps state; the age rules take the current time and the limits from the
 * caller.
 */
#include "model/port_session.h"

#include <QObject>
#include <QVariant>

namespace {

constexpr int kRecordFields = 9;
const QString kSyncKeepSession = QStringLiteral("0");
const QString kSyncNewSession = QStringLiteral("1");

QString hyphenPart(const QString &value)
{
    // An empty city or state becomes "random", so areaText("US", "", "CA") gives "US-random-CA".
    return QLatin1Char('-') + (value.isEmpty() ? QStringLiteral("random") : value);
}

QString textProperty(const QObject *line, const char *name)
{
    // A property the object lacks reads as an invalid QVariant, which gives an empty string here
    // and 0 for the numeric reads in LineFacts::of.
    return line->property(name).toString();
}

} // namespace

namespace port_session {

QString areaText(const QString &countryCode, const QString &city, const QString &state)
{
    return countryCode + hyphenPart(city) + hyphenPart(state);
}

TodayLineAction expiryOfToday(const LineFacts &line, qint64 now, const SessionAgeLimits &limits)
{
    // Outliving is tested first, so an outlived line is removed rather than marked. With the
    // default limits and bindTime 0, now 50000 gives MarkExpired (50000 ≥ 43200) and now 90000
    // gives Remove.
    if (limits.outlived(line.bindTime, now))
        return TodayLineAction::Remove;
    // A flag of 1 means still valid and leaves the line alone, so this check never answers
    // MarkValid.
    return limits.expiredFlag(line.bindTime, now) ? TodayLineAction::Keep : TodayLineAction::MarkExpired;
}

TodayLineAction rebindOfToday(
    const LineFacts &line, qint64 now, int startPort, int portCount, const SessionAgeLimits &limits)
{
    const bool valid = limits.expiredFlag(line.bindTime, now) == 1;
    // The range is half-open: with start port 10000 and 30 ports, 10000 to 10029 qualify but 10030
    // does not.
    const bool inRange = line.bindPort >= startPort && line.bindPort < startPort + portCount;
    if (line.bindPort != 0 && valid && inRange)
        return TodayLineAction::Rebind;
    return valid ? TodayLineAction::MarkValid : TodayLineAction::MarkExpired;
}

} // namespace port_session

LineFacts LineFacts::of(const QObject *line)
{
    LineFacts facts;
    if (!line)
        return facts;
    facts.ip = textProperty(line, "qIp");
    facts.server = textProperty(line, "qProxyIp");
    facts.sn = textProperty(line, "qSn");
    facts.countryCode = textProperty(line, "qCountryCode");
    facts.country = textProperty(line, "qCountry");
    facts.city = textProperty(line, "qCity");
    facts.state = textProperty(line, "qState");
    facts.forward = textProperty(line, "qForward");
    facts.lineOperator = textProperty(line, "qOperator");
    facts.poolTag = textProperty(line, "qPoolTag");
    facts.bindPort = line->property("qBindPort").toInt();
    facts.bindTime = line->property("qBindTime").toLongLong();
    return facts;
}

BindRequest BindRequest::rebinding(const LineFacts &line)
{
    // The line's bindPort fills both the port and the open port, with sync "0".
    return { line.ip, line.bindPort, line.server, line.sn, line.bindPort, line.area(), line.forward,
        kSyncKeepSession, line.lineOperator, line.poolTag };
}

BindRequest BindRequest::batchBinding(const LineFacts &line, int port)
{
    // A fresh binding sends open port 0 and sync "1".
    return { line.ip, port, line.server, line.sn, 0, line.area(), line.forward, kSyncNewSession,
        line.lineOperator, line.poolTag };
}

QStringList BindRequest::formValues(const QString &accountName, const QString &machineId) const
{
    return { accountName, area, machineId, QString::number(port), QString::number(openPort), sn, server, ip,
        forward, sync, lineOperator, poolTag };
}

SessionRecord SessionRecord::of(const BindRequest &request, qint64 now)
{
    return { now, request.ip, request.port, request.server, request.sn, request.openPort, request.area,
        request.forward };
}

QString SessionRecord::text() const
{
    // The trailing "0" makes up the ninth field that parse counts; parse never reads its value.
    return QStringList { QString::number(bindTime), ip, QString::number(port), server, sn,
        QString::number(openPort), area, forward, QStringLiteral("0") }
        .join(QLatin1Char(','));
}

std::optional<SessionRecord> SessionRecord::parse(const QString &text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != kRecordFields)
        return std::nullopt;
    bool timeOk = false;
    bool portOk = false;
    bool openPortOk = false;
    SessionRecord record;
    record.bindTime = fields.at(0).toLongLong(&timeOk);
    record.ip = fields.at(1);
    record.port = fields.at(2).toInt(&portOk);
    record.server = fields.at(3);
    record.sn = fields.at(4);
    record.openPort = fields.at(5).toInt(&openPortOk);
    record.area = fields.at(6);
    record.forward = fields.at(7);
    // Other text fields may be empty; only an empty ip rejects the record.
    if (!timeOk || !portOk || !openPortOk || record.ip.isEmpty())
        return std::nullopt;
    return record;
}

BindingMode PortModeFlags::mode() const
{
    // Favourite or today wins over autoProxy, and allPort is never read, so an all-port step
    // reports LineList.
    if (favourite || today)
        return BindingMode::TodayOrFavourite;
    return autoProxy ? BindingMode::AutoProxy : BindingMode::LineList;
}
