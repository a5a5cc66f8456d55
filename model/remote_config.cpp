/*
 * Builds and updates the client's remote links. defaults joins two base addresses with fixed
 * paths, and apply overwrites fields from the configuration answer's data object. applyIconLink
 * routes icon urls by id, parseIconList reads the icon_list array, and officeSite strips the
 * scheme from an address.
 */
#include "model/remote_config.h"

#include "model/json_value.h"

#include <QJsonArray>

// Only the three catalogue addresses and five guide pages get starting values; every other field
// keeps its empty or zero default until apply runs.
RemoteLinks RemoteLinks::defaults(const QString &downloadBase, const QString &webBase)
{
    RemoteLinks links;
    links.areaUrl = downloadBase + QStringLiteral("/files/json/area.json");
    links.ispUrl = downloadBase + QStringLiteral("/files/json/isp.json");
    links.zipUrl = downloadBase + QStringLiteral("/files/json/postal1665715217.json");
    links.ispProxyGuide = webBase + QStringLiteral("/help/user_guide/4.html");
    links.programProxyGuide = webBase + QStringLiteral("/help/user_guide/17.html");
    links.autoProxyGuide = webBase + QStringLiteral("/help/user_guide/16.html");
    links.portForwardGuide = webBase + QStringLiteral("/help/user_guide/5.html");
    links.staticProxyGuide = webBase + QStringLiteral("/help/user_guide/2.html");
    return links;
}

// Keeps the current value when the answer gives empty text, so the link set earlier stays in use.
static void replaceIfNotEmpty(QString &field, const QString &value)
{
    if (!value.isEmpty())
        field = value;
}

// A value of 0 selects the fallback: with flush_country 0, proxyListRefresh becomes 900 seconds.
// Any non-zero value, negatives included, is taken as given.
static int intervalOr(const QJsonObject &data, const char *key, int fallback)
{
    const int seconds = json::integer(data, key);
    return seconds == 0 ? fallback : seconds;
}

void RemoteLinks::apply(const QJsonObject &data)
{
    // A missing or non-object "help" member reads as an empty object under QJsonValue::toObject.
    const QJsonObject help = data.value(QLatin1String("help")).toObject();
    staticProxyGuide = json::text(help, "static_residential_proxy_help");
    ispProxyGuide = json::text(help, "isp_proxy_help");
    portForwardGuide = json::text(help, "multi_port_help");
    autoProxyGuide = json::text(help, "auto_proxy_help");
    programProxyGuide = json::text(help, "program_proxy_help");
    adsBrowserHelp = json::text(data, "adsbrowserhelp");
    byteBrowserHelp = json::text(data, "bitebrowserhelp");
    emailSwitch = json::text(data, "email_switch");
    proxyListRefresh = intervalOr(data, "flush_country", 900);
    todayListRefresh = intervalOr(data, "flush_today", 600);
    areaUrl = json::text(data, "area_json");
    ispUrl = json::text(data, "isp_json");
    zipUrl = json::text(data, "postal_json");
    replaceIfNotEmpty(s5Domain, json::text(data, "s5_domain"));
    replaceIfNotEmpty(helpUrl, json::text(data, "s5_help_url"));
    replaceIfNotEmpty(officialWebSite, json::text(data, "website"));
    replaceIfNotEmpty(feedbackEmail, json::text(data, "email"));
    replaceIfNotEmpty(feedbackTelegram, json::text(data, "telegram"));
    replaceIfNotEmpty(countryCodeUrl, json::text(data, "country_code_url"));
}

void RemoteLinks::applyIconLink(int id, const QString &url)
{
    // A later call with the same id overwrites the url stored by an earlier one.
    switch (id) {
    case 1:
        inviteReturnWeb = url;
        break;
    case 2:
        proxyWeb = url;
        break;
    case 3:
        mealPayWeb = url;
        break;
    case 4:
        helpWeb = url;
        break;
    default:
        break;
    }
}

QVector<IconRecord> parseIconList(const QJsonObject &data)
{
    QVector<IconRecord> icons;
    // Records keep the array's order; a non-object element becomes an empty object rather than
    // being skipped, so it still adds a record.
    for (const QJsonValue &value : data.value(QLatin1String("icon_list")).toArray()) {
        const QJsonObject icon = value.toObject();
        icons.append({ json::integer(icon, "id"), json::text(icon, "img"), json::text(icon, "img_grey"),
            json::text(icon, "url") });
    }
    return icons;
}

QString officeSite(const QString &webSite)
{
    const int schemeEnd = webSite.indexOf(QLatin1String("://"));
    return schemeEnd < 0 ? QString() : webSite.mid(schemeEnd + 3);
}
