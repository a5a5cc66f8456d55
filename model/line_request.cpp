/*
 * Builds the form and the log lines of a line-extraction request from the screens' criteria. The
 * screens' placeholder texts for "any" become empty values, so the service gets no filter for
 * them.
 */
#include "model/line_request.h"

namespace {

const QString kAll = QStringLiteral("all");
// The screens' "any" entry of the city, postal and ISP lists ends in one space.
const QString kAnyEntry = QStringLiteral("all ");

QString unlessSimplifiedAll(const QString &value)
{
    // The comparison is case-sensitive after simplifying: " all " empties the value, while "All"
    // is sent as typed.
    return value.simplified() == kAll ? QString() : value;
}

QString unlessAnyEntry(const QString &value)
{
    // Only the exact text with its trailing space empties the value; a plain "all" is sent as it
    // is.
    return value == kAnyEntry ? QString() : value;
}

} // namespace

namespace lineRequest {

QVector<FormValue> form(const LineCriteria &criteria, const QString &account, const QString &password)
{
    // A range counts only with both ends: a start without an end sends both fields empty.
    const bool range = !criteria.startIp.isEmpty() && !criteria.endIp.isEmpty();
    // The trailing true on user and pwd marks those two parts as scrambled.
    return {
        { QStringLiteral("num"), QString::number(criteria.num) },
        { QStringLiteral("country"), unlessSimplifiedAll(criteria.countryName) },
        { QStringLiteral("state"), unlessSimplifiedAll(criteria.stateName) },
        { QStringLiteral("city"), unlessAnyEntry(criteria.cityName) },
        { QStringLiteral("postal"), unlessAnyEntry(criteria.zipNum) },
        { QStringLiteral("start_ip"), range ? criteria.startIp : QString() },
        { QStringLiteral("end_ip"), range ? criteria.endIp : QString() },
        { QStringLiteral("isp"), unlessAnyEntry(criteria.isp) },
        { QStringLiteral("user"), account, true },
        { QStringLiteral("pwd"), password, true },
    };
}

QStringList logLines(const LineCriteria &criteria, const QString &limitCountry, const QString &address)
{
    // Logs the criteria as passed, before form empties any placeholders, together with
    // limitCountry and the full request address.
    return {
        QStringLiteral("getLineList:Parameter start-->"),
        QStringLiteral("countryName: ") + criteria.countryName,
        QStringLiteral("limitCountry: ") + limitCountry,
        QStringLiteral("stateName: ") + criteria.stateName,
        QStringLiteral("cityName: ") + criteria.cityName,
        QStringLiteral("isp: ") + criteria.isp,
        QStringLiteral("zipNum: ") + criteria.zipNum,
        QStringLiteral("num: ") + QString::number(criteria.num),
        QStringLiteral("startIp: ") + criteria.startIp,
        QStringLiteral("endIp: ") + criteria.endIp,
        QStringLiteral("interfaceStr: ") + address,
    };
}

} // namespace lineRequest
