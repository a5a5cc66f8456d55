// Service answers for the account, configuration, update and message operations come from the network.
// Beyond not crashing: a picture name taken from an answer never leads out of the picture folder.
#include "model/account_reply.h"
#include "model/image_cache.h"
#include "model/message_book.h"
#include "model/remote_config.h"
#include "model/update_info.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

static void checkCachePath(const QString &address)
{
    static const QString folder = QStringLiteral("/nonexistent/icon");
    const QString path = imagecache::localPath(folder, address);
    if (path.isEmpty())
        return;
    const QString name = path.mid(folder.size() + 1);
    if (!path.startsWith(folder + QLatin1Char('/')) || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name == QLatin1String("..") || name == QLatin1String("."))
        std::abort();
}

// Qt 5.15's JSON parser loses the first container of a key given twice ({"a":{},"a":{}}); that leak is
// Qt's own and would hide ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QJsonDocument::fromJson\n";
}

// Full stacks, so that the suppression above sees the Qt frame.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QJsonDocument document = QJsonDocument::fromJson(input);
    const QJsonObject object = document.object();

    const SignInReply reply = SignInReply::parse(object);
    checkCachePath(reply.levelPopupUrl);
    RemoteLinks links = RemoteLinks::defaults(QStringLiteral("https://dl"), QStringLiteral("https://web"));
    links.apply(object);
    for (const IconRecord &icon : parseIconList(object)) {
        links.applyIconLink(icon.id, icon.url);
        checkCachePath(icon.img);
        checkCachePath(icon.imgGrey);
    }
    officeSite(links.officialWebSite);
    UpdateInfo::instance()->fill(object);
    MessageBook book;
    book.noteReceived(parseMessages(document.array()));
    book.readRequest(QString());
    for (const char *place : { "index", "lower_right" })
        planPopup(QString::fromLatin1(place), object, QStringLiteral("/nonexistent/icon"), nullptr);
    checkCachePath(QString::fromUtf8(input));
    return 0;
}
