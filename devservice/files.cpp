/*
 * Answers download paths by generating or reading each file. A path is matched against one pattern
 * and dispatched by directory: catalogue JSON is read from the state's files, PNGs are drawn per
 * name, language files are read from the source tree, and the update is a fixed-size blob. Paths
 * under /web/ get a small HTML page that echoes the path. Each result is a FileReply whose found
 * flag stays false for anything unmatched or unreadable, so the caller can answer not found.
 */
#include "devservice/files.h"

#include "devservice/png.h"
#include "devservice/state.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace devservice {

namespace {

constexpr int kUpdateBytes = 256 * 1024;

struct PictureSize
{
    const char *prefix;
    int width;
    int height;
};

// Prefixes are tried in order with startsWith, so "popup_index_left" must stay ahead of
// "popup_index", which would otherwise catch it at 480×320.
const PictureSize kPictureSizes[] = {
    { "icon_", 32, 32 },
    { "popup_index_left", 160, 320 },
    { "popup_index", 480, 320 },
    { "popup_lower_right", 280, 180 },
    { "banner_", 640, 160 },
    { "level_popup", 400, 300 },
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file yields an empty array, which the callers treat as not found.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FileReply json(const QByteArray &body)
{
    // An empty body counts as not found, so an empty file is not served either.
    return body.isEmpty() ? FileReply {} : FileReply { true, body, "application/json" };
}

FileReply catalogueFile(const QString &name, const State &state)
{
    static const QStringList kinds = { "area", "isp", "postal", "time_zone" };
    for (const QString &kind : kinds) {
        // Each kind is served under its plain name (area.json) or under the state's md5-tagged
        // name; both read the same plain file.
        if (name == kind + ".json" || name == state.fileNameWithMd5(kind))
            return json(readAll(state.jsonFile(kind + ".json")));
    }
    // One more fixed postal name is accepted and served from postal.json.
    if (name == QLatin1String("postal1665715217.json"))
        return json(readAll(state.jsonFile("postal.json")));
    return {};
}

FileReply picture(const QString &dir, const QString &name)
{
    // Flags are always 24×16. Other pictures take the size of the first matching prefix, else
    // 64×64. The seed passed to namedPng includes the directory.
    const QString seed = dir + '/' + name;
    if (dir == QLatin1String("flags"))
        return { true, namedPng(seed, 24, 16), "image/png" };
    for (const PictureSize &s : kPictureSizes) {
        if (name.startsWith(QLatin1String(s.prefix)))
            return { true, namedPng(seed, s.width, s.height), "image/png" };
    }
    return { true, namedPng(seed, 64, 64), "image/png" };
}

} // namespace

QByteArray languageFileBytes(const QString &code, const State &state)
{
    // Only codes listed in the seed's languages array are served; an unlisted code returns empty
    // without reading any file.
    for (const QJsonValue &v : state.seed().value("languages").toArray()) {
        if (v["code"].toString() != code)
            continue;
        // zh-tw shares the shipped zh file. Every code tries its shipped file first and falls back
        // to the service's own copy under devservice/data.
        const QString stem = code == QLatin1String("zh-tw") ? QStringLiteral("zh") : code;
        const QByteArray shipped
            = readAll(QStringLiteral(KAVOLI_SOURCE_ROOT "/Language/%1_20240826.json").arg(stem));
        if (!shipped.isEmpty())
            return shipped;
        return readAll(QStringLiteral(KAVOLI_SOURCE_ROOT "/devservice/data/language/%1.json").arg(code));
    }
    return {};
}

namespace {

FileReply languageFile(const QString &code, const State &state)
{
    const QByteArray body = languageFileBytes(code, state);
    if (body.isEmpty())
        return {};
    return json(body);
}

FileReply updateFile()
{
    QByteArray body("MZ");
    body.reserve(kUpdateBytes);
    // Filler bytes follow the two-byte head until the body is exactly kUpdateBytes (256 KiB); each
    // call builds the same content.
    for (int i = 0; body.size() < kUpdateBytes; ++i)
        body.append(char(i * 31 % 251));
    return { true, body, "application/octet-stream" };
}

FileReply webPage(const QString &path)
{
    // The path is HTML-escaped before it goes into the page, so a path like /web/<b> shows as
    // text.
    const QByteArray title = path.toHtmlEscaped().toUtf8();
    return { true,
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Kavoli "
        "Proxy</title></head><body><h1>Kavoli Proxy</h1><p>"
            + title + "</p></body></html>",
        "text/html; charset=utf-8" };
}

} // namespace

FileReply serveFile(const QString &path, const State &state)
{
    // A name is 1 to 80 letters, digits, '_', '.' or '-'. It can hold no '/', so it is always a
    // single path segment.
    static const QRegularExpression re(
        QStringLiteral("^/files/(json|flags|img|language|update)/([A-Za-z0-9_.-]{1,80})$"));
    // /web/ is checked before the pattern and takes any path shorter than 200 characters.
    if (path.startsWith(QLatin1String("/web/")) && path.size() < 200)
        return webPage(path);
    const QRegularExpressionMatch m = re.match(path);
    if (!m.hasMatch())
        return {};
    const QString dir = m.captured(1), name = m.captured(2);
    if (dir == QLatin1String("json"))
        return catalogueFile(name, state);
    // chopped drops the extension: "icon_home.png" becomes "icon_home", which the icon_ prefix
    // sizes at 32×32.
    if (name.endsWith(QLatin1String(".png"))
        && (dir == QLatin1String("flags") || dir == QLatin1String("img")))
        return picture(dir, name.chopped(4));
    if (dir == QLatin1String("language") && name.endsWith(QLatin1String(".json")))
        return languageFile(name.chopped(5), state);
    if (dir == QLatin1String("update") && name.endsWith(QLatin1String(".exe")))
        return updateFile();
    return {};
}

} // namespace devservice
