/*
 * Serves client configuration. This covers the seed's config, update and language sections with
 * URLs rebased through withBase on the request's base, the caller's address, and the account
 * balance. The data download links point under /files/json/ with file names that State derives
 * from the files' MD5. Language entries carry an MD5 computed on every request from
 * languageFileBytes. Only balance is registered with the flag set and reads call.account.
 */
#include "devservice/files.h"
#include "devservice/routes.h"
#include "devservice/state.h"
#include "devservice/util.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace devservice {

namespace {

Reply config(Call &call, State &state)
{
    QJsonObject data = withBase(state.seed().value("config"), call.base).toObject();
    // Download names carry the MD5 of their content so the client can tell a current copy.
    const QString files = call.base + QStringLiteral("/files/json/");
    data.insert("area_json", files + state.fileNameWithMd5("area"));
    data.insert("isp_json", files + state.fileNameWithMd5("isp"));
    data.insert("postal_json", files + state.fileNameWithMd5("postal"));
    return Reply { 0, QString(), data };
}

Reply balance(Call &call, State &)
{
    return Reply { 0, QString(), QJsonObject { { "balance", call.account->balance } } };
}

Reply checkIp(Call &call, State &)
{
    // Echoes the address the request came from, with an empty tip.
    return Reply { 0, QString(), QJsonObject { { "ip", call.peer }, { "tip", QString() } } };
}

Reply checkVersion(Call &call, State &state)
{
    // The version is only checked for presence. Every client gets the same update section.
    if (call.field("version").isEmpty())
        return fail(1, QStringLiteral("Missing version"));
    return Reply { 0, QString(), withBase(state.seed().value("update"), call.base) };
}

Reply supportedLanguages(Call &call, State &state)
{
    QJsonArray out;
    for (const QJsonValue &v : state.seed().value("languages").toArray()) {
        const QString code = v["code"].toString();
        // The language code names its file. The flag image uses the entry's separate "flag" value.
        out.append(QJsonObject { { "name", v["name"] }, { "code", code },
            { "url", call.base + QStringLiteral("/files/language/%1.json").arg(code) },
            { "img", call.base + QStringLiteral("/files/flags/%1.png").arg(v["flag"].toString()) },
            // Lets the client tell a current copy and refuse a damaged download.
            { "md5",
                QString::fromLatin1(
                    QCryptographicHash::hash(languageFileBytes(code, state), QCryptographicHash::Md5)
                        .toHex()) } });
    }
    return Reply { 0, QString(), out };
}

} // namespace

std::vector<Route> configRoutes()
{
    return {
        { "/client/conf/config", config, false },
        { "/client/user/balance", balance, true },
        { "/client/conf/checkip", checkIp, false },
        { "/client/conf/check_version", checkVersion, false },
        { "/client/conf/support_la", supportedLanguages, false },
    };
}

} // namespace devservice
