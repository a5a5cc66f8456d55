#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Search criteria of a line extraction as the screens pass them.
struct LineCriteria
{
    static constexpr int kDefaultNum = 60;

    QString countryName;
    QString stateName;
    QString cityName;
    QString zipNum;
    QString isp;
    QString startIp;
    QString endIp;
    int num = kDefaultNum;
};

// One part of a request form; `scrambled` parts are sent as the scrambled text (file key) of value.
struct FormValue
{
    QString name;
    QString value;
    bool scrambled = false;
};

namespace lineRequest {

constexpr const char *kPath = "/api/v2/get_line_list";

// The form of the extraction request, in sending order: num, country, state, city, postal, start_ip,
// end_ip, isp, user (s), pwd (s). "all" (after simplifying) empties country and state; city, postal and
// isp are emptied only by the text "all " the screens use for "any"; an address range needs both ends.
QVector<FormValue> form(const LineCriteria &criteria, const QString &account, const QString &password);

// The log lines of one extraction request; address is the full request address.
QStringList logLines(const LineCriteria &criteria, const QString &limitCountry, const QString &address);

} // namespace lineRequest
