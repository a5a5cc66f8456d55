// The fingerprint browsers' answers come from other programs on the machine. Beyond not crashing: every
// window read keeps its browser's type and the second browser's windows are numbered from 1 in list order;
// a text taken from the input travels unchanged through the request bodies and the query the client builds.
#include "model/fingerprint_bridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Qt 5.15's JSON parser loses the first container of a key given twice ({"a":{},"a":{}}); that leak is
// Qt's own and would hide ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QJsonDocument::fromJson\n";
}

extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

static void check(bool condition)
{
    if (!condition)
        std::abort();
}

static void checkTextTravels(const QString &text)
{
    const QJsonObject open = QJsonDocument::fromJson(fingerprint::bitOpenBody(text, true, false)).object();
    check(open.value("id").toString() == text && open.value("loadExtensions").toBool()
        && !open.value("extractIp").toBool(true) && open.size() == 3);
    const QJsonObject update = QJsonDocument::fromJson(fingerprint::adsUpdateBody(text, 7, text)).object();
    check(update.value("user_id").toString() == text
        && update.value("user_proxy_config").toObject().value("proxy_host").toString() == text);
    const QJsonObject clear = QJsonDocument::fromJson(fingerprint::bitCacheClearBody(text)).object();
    check(clear.value("ids").toArray() == QJsonArray { text });
    QUrl url(QStringLiteral("http://127.0.0.1:50325/api/v1/browser/start"));
    url.setQuery(fingerprint::adsUserQuery(text));
    const QUrlQuery sent(QUrl(url.toString(QUrl::FullyEncoded)).query(QUrl::FullyEncoded));
    check(sent.queryItems().size() == 1
        && sent.queryItemValue(QStringLiteral("user_id"), QUrl::FullyDecoded) == text);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QJsonObject answer = QJsonDocument::fromJson(input).object();

    for (const fingerprint::WindowRecord &w : fingerprint::bitWindows(answer))
        check(w.browserType == fingerprint::bitType() && w.localIp.isEmpty());
    const QList<fingerprint::WindowRecord> ads = fingerprint::adsWindows(answer);
    for (int i = 0; i < ads.size(); ++i)
        check(ads.at(i).browserType == fingerprint::adsType() && ads.at(i).seq > i
            && ads.at(i).groupId.isEmpty());
    fingerprint::bitSucceeded(answer);
    fingerprint::openOutcome(answer, true);
    fingerprint::openOutcome(answer, false);

    const QString text = QString::fromUtf8(input);
    fingerprint::plausibleWindowId(text);
    checkTextTravels(text);
    return 0;
}
