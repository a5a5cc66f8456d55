/*
 * Holds the update check's answer in one process-wide object that QML reads, and fill() overwrites
 * each field from a JSON object, lower-casing the MD5 and turning an absent or null size into -1.
 */
#include "model/update_info.h"

#include "model/json_value.h"

#include <QQmlEngine>

UpdateInfo *UpdateInfo::instance()
{
    // Created on the first call and never deleted; CppOwnership keeps the QML engine from
    // destroying it when a script drops its last reference.
    static UpdateInfo *const info = [] {
        auto *created = new UpdateInfo;
        QQmlEngine::setObjectOwnership(created, QQmlEngine::CppOwnership);
        return created;
    }();
    return info;
}

void UpdateInfo::fill(const QJsonObject &data)
{
    // Only the text "true" forces an update; a JSON boolean does not.
    m_forceUpdate = data.value(QLatin1String("force_update")).toString() == QLatin1String("true");
    m_desc = json::text(data, "desc");
    m_version = json::text(data, "version");
    m_showVersion = json::text(data, "show_version");
    m_downloadPath = json::text(data, "download_path");
    m_downUrl = json::text(data, "down_url");
    m_execType = json::text(data, "exec_type");
    m_md5 = json::text(data, "md5").toLower();
    const QJsonValue size = data.value(QLatin1String("size"));
    // A missing or null "size" gives -1 (unknown); any other value goes through json::toInt64 with
    // -1 passed as its fallback.
    m_size = size.isUndefined() || size.isNull() ? -1 : json::toInt64(size, -1);
}
