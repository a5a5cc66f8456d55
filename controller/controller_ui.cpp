// Interface languages: the first choice at start, the service's language list, fetching and switching.
#include "controller/controller.h"
#include "controller/controller_log.h"
#include "model/json_value.h"
#include "net/blocking_request.h"
#include "net/reply_timeout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// The group under which both the chosen language file path ("language") and its code
// ("languagecode") are stored.
const char kIniGroup[] = "Tamselini";

// Maps a system language name to a log line, a language code and the language file path relative
// to the install folder.
struct LocaleChoice
{
    const char *language; // QLocale::languageToString
    const char *log;
    const char *code;
    const char *file; // under the install folder
};

// Matching is on the exact text from QLocale::languageToString, so for example every Chinese
// locale reports "Chinese" and maps to the code "zh-tw".
const LocaleChoice kLocaleChoices[] = {
    { "English", "English Environment", "en", "/Language/en_20240826.json" },
    { "Chinese", "Chinese Environment", "zh-tw", "/Language/zh_20240826.json" },
    { "Indonesian", "Indonesian Environment", "id", "/Language/id_20240826.json" },
    { "Dutch", "Dutch Environment", "nl", "/Language/nl_20240826.json" },
    { "French", "French Environment", "fr", "/Language/fr_20240826.json" },
    { "Thai", "Thai Environment", "th", "/Language/th_20240826.json" },
    { "Vietnamese", "Vietnamese Environment", "vi", "/Language/vi_20240826.json" },
};
// Its empty language name never equals a table entry's name, so it is used only as the fallback.
// Its file also stands in when the chosen language's file is missing.
const LocaleChoice kForcedEnglish { "", "English Environment force", "en", "/Language/en_20240826.json" };

const LocaleChoice &localeChoice(const QString &languageName)
{
    // Linear search; the first entry whose name matches is returned.
    for (const LocaleChoice &choice : kLocaleChoices) {
        if (languageName == QLatin1String(choice.language))
            return choice;
    }
    return kForcedEnglish;
}

// The shipped file of a language code: "zh-tw" ships as "zh".
QString shippedFile(const QString &installFolder, const QString &code)
{
    // Only "zh-tw" is renamed. For example, "zh-tw" gives the file with stem "zh", while "fr"
    // keeps the stem "fr".
    const QString stem = code == QLatin1String("zh-tw") ? QStringLiteral("zh") : code;
    return installFolder + QStringLiteral("/Language/%1_20240826.json").arg(stem);
}

QString lastSegment(const QString &address)
{
    // Query and fragment are dropped by path(). For example, "files/fr.json?v=2" gives "fr.json",
    // and an address ending in "/" gives an empty string.
    return QFileInfo(QUrl(address).path()).fileName();
}

QString fileMd5(const QString &path)
{
    QFile file(path);
    // An empty result means the file could not be opened. The whole file is read into memory to
    // hash it.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
}

// Why fetched bytes cannot be a language file, or "" when they can.
QString languageBytesProblem(const QByteArray &bytes, const QString &expectedMd5)
{
    // The MD5 check is skipped when the list gives no MD5. The hex digests are compared
    // case-insensitively, and the bytes must still parse as a JSON object.
    if (!expectedMd5.isEmpty()) {
        const QString md5
            = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        if (md5.compare(expectedMd5, Qt::CaseInsensitive) != 0)
            return QStringLiteral("MD5 %1 differs from the listed %2").arg(md5, expectedMd5);
    }
    QJsonParseError error;
    if (!QJsonDocument::fromJson(bytes, &error).isObject())
        return QStringLiteral("no JSON object (%1)").arg(error.errorString());
    return QString();
}

} // namespace

QString Controller::getProperty(QString key, QString value) const
{
    // Two-level lookup, m_propertyObject[key][value]. The result is an empty string when either
    // level is missing or is not a string.
    return m_propertyObject.value(key).toObject().value(value).toString();
}

bool Controller::checkSpecailText(QString text) const
{
    // True as soon as any whitespace or control character appears; empty text gives false.
    for (const QChar ch : text) {
        if (ch.isSpace() || ch.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

QString Controller::languageFolder() const
{
    return dataFolder() + QStringLiteral("/language/");
}

QString Controller::languageFlagFolder() const
{
    return dataFolder() + QStringLiteral("/countryFlag/");
}

void Controller::announceLanguageFile(const QString &path)
{
    // The path is stored before the signal is emitted, so the next init_language and
    // dealLanguageList see it.
    setconfigdata(QLatin1String(kIniGroup), QStringLiteral("language"), path);
    emit qml_choice_language(path);
}

void Controller::init_language()
{
    const QString stored = readconfigdata(QLatin1String(kIniGroup), QStringLiteral("language"));
    // A stored path is reused only while it still names an existing file; otherwise the choice
    // falls back to the system language.
    if (stored.isEmpty() || !QFileInfo(stored).isFile()) {
        const QString languageName = QLocale::languageToString(QLocale().language());
        qCInfo(lcController).noquote() << "<--localLanguage-->:" << languageName;
        const LocaleChoice &choice = localeChoice(languageName);
        qCInfo(lcController).noquote() << choice.log;
        // The code is stored even when the English file is used instead, so dealLanguageList later
        // finds this code in the list and fetches its file.
        setconfigdata(QLatin1String(kIniGroup), QStringLiteral("languagecode"), QLatin1String(choice.code));
        QString file = installFolder() + QLatin1String(choice.file);
        // Only English and Chinese ship; the others arrive with the language list and English shows
        // meanwhile.
        if (!QFileInfo(file).isFile())
            file = installFolder() + QLatin1String(kForcedEnglish.file);
        announceLanguageFile(file);
    } else {
        // The stored path is emitted as it is, without being written again.
        emit qml_choice_language(stored);
    }
    setLanguageCode(readconfigdata(QLatin1String(kIniGroup), QStringLiteral("languagecode")));
}

void Controller::searchLanguageList()
{
    sendEndpointRequest(QStringLiteral("/client/conf/support_la"), {});
}

// Search order: the file shipped in the install folder, then a file fetched earlier into the data
// folder. An empty result tells the caller to fetch the file.
QString Controller::languageFileAtHand(const QJsonObject &entry) const
{
    const QString code = json::text(entry, "code");
    const QString shipped = shippedFile(installFolder(), code);
    if (QFileInfo(shipped).isFile())
        return shipped;
    const QString fetched = languageFolder() + lastSegment(json::text(entry, "url"));
    if (!QFileInfo(fetched).isFile())
        return QString();
    const QString listedMd5 = json::text(entry, "md5");
    // A fetched file whose MD5 differs from the listed one is treated as absent, so it gets
    // fetched again and overwritten.
    if (!listedMd5.isEmpty() && fileMd5(fetched).compare(listedMd5, Qt::CaseInsensitive) != 0) {
        qCInfo(lcController).noquote()
            << "Language DownLoad Again:" << fetched << "is not the listed version";
        return QString();
    }
    return fetched;
}

void Controller::dealLanguageList(const QJsonObject &obj)
{
    qCInfo(lcController).noquote() << "Language Json:" << QJsonDocument(obj).toJson(QJsonDocument::Compact);
    // With a non-zero reply code, the earlier m_languageList is kept.
    if (json::replyCode(obj) != 0)
        return;
    // The whole list is replaced; choiceLanguageList searches this copy.
    m_languageList = obj.value(QLatin1String("data")).toArray();
    const QString storedCode = readconfigdata(QLatin1String(kIniGroup), QStringLiteral("languagecode"));
    QDir().mkpath(languageFolder());
    for (const QJsonValue &value : qAsConst(m_languageList)) {
        const QJsonObject entry = value.toObject();
        // Only an entry whose code equals the stored code is treated as current.
        const bool current = json::text(entry, "code") == storedCode;
        if (current) {
            setLanguageCode(storedCode);
            const QString file = languageFileAtHand(entry);
            qCInfo(lcController).noquote() << "Now Language Path:" << file;
            // The file is announced only when it differs from the stored path, so an unchanged
            // choice is not emitted again.
            if (file.isEmpty())
                fetchLanguageFile(entry);
            else if (file != readconfigdata(QLatin1String(kIniGroup), QStringLiteral("language")))
                announceLanguageFile(file);
        }
        // Every listed entry has its flag shown, current or not.
        showLanguageFlag(entry, current);
    }
}

void Controller::showLanguageFlag(const QJsonObject &entry, bool current)
{
    const QString name = json::text(entry, "name");
    const QString img = json::text(entry, "img");
    // Flags are cached under the file name from their address. The remote address is shown until a
    // local copy exists, and the local file URL after that.
    const QString local = languageFlagFolder() + lastSegment(img);
    QString shown = img;
    if (QFileInfo(local).isFile()) {
        shown = QUrl::fromLocalFile(local).toString();
    } else if (!lastSegment(img).isEmpty()) {
        QDir().mkpath(languageFlagFolder());
        // This call still shows the remote address; the local file is used only on a later call,
        // once it exists.
        downloadFile(img, local);
    }
    emit qml_language_showlist(name, shown);
    if (current)
        emit qml_languageshow(name, shown);
}

void Controller::choiceLanguageList(QString name)
{
    qCInfo(lcController).noquote() << "Language Name:" << name;
    QJsonObject entry;
    // The loop does not stop at a match, so when names repeat the last entry wins.
    for (const QJsonValue &value : qAsConst(m_languageList)) {
        if (json::text(value.toObject(), "name") == name)
            entry = value.toObject();
    }
    const QString code = json::text(entry, "code");
    // This covers an unknown name as well as an entry that has no code.
    if (code.isEmpty()) {
        qCWarning(lcController).noquote() << "choiceLanguageList: no listed language named" << name;
        return;
    }
    if (getIsChangeLan()) {
        // Translators' mode: the install folder's files only, the data folder stays untouched.
        setLanguageCode(code);
        // The stored code and path stay unchanged in this mode.
        emit qml_choice_language(shippedFile(installFolder(), code));
        return;
    }
    // The code is set before the file is resolved, so a download still running for another code
    // sees the mismatch and does not announce its file.
    setLanguageCode(code);
    qCInfo(lcController).noquote() << "Language Code:" << code;
    setconfigdata(QLatin1String(kIniGroup), QStringLiteral("languagecode"), code);
    QDir().mkpath(languageFolder());
    const QString file = languageFileAtHand(entry);
    qCInfo(lcController).noquote() << "language name:" << name << "_code:" << code
                                   << "_url:" << json::text(entry, "url") << "file:" << file;
    // On this path the result message comes from the download's finished handler instead.
    if (file.isEmpty()) {
        qCInfo(lcController).noquote() << "bu cun zai" << code;
        fetchLanguageFile(entry);
        return;
    }
    announceLanguageFile(file);
    showLanguageFlag(entry, true);
    emit proxyClientMessage(30, true, name);
}

void Controller::fetchLanguageFile(const QJsonObject &entry)
{
    const QString code = json::text(entry, "code");
    const QString address = json::text(entry, "url");
    const QString path = languageFolder() + lastSegment(address);
    // At most one download runs per code, because the hash holds the reply while it runs. An
    // address without a file name is ignored.
    if (m_languageDownloads.value(code) || lastSegment(address).isEmpty())
        return;
    qCInfo(lcController).noquote() << "<file download>: start downloading the file,path:" << address;
    QNetworkRequest request { QUrl(address) };
    request.setSslConfiguration(blockingRequestSettings().tls);
    QNetworkReply *reply = m_networkManager->get(request);
    m_languageDownloads.insert(code, reply);
    // The watchdog aborts the reply after m_downloadTimeoutMs. The abort ends in finished with an
    // error, which the handler below reports.
    auto *watchdog = new QReplyTimeout(reply, m_downloadTimeoutMs);
    connect(watchdog, &QReplyTimeout::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::finished, this, [this, reply, entry, code, address, path]() {
        reply->deleteLater();
        // The entry is removed before any check, so a failed download can be retried.
        m_languageDownloads.remove(code);
        const QByteArray bytes = reply->readAll();
        // A transport error takes precedence; only a clean transfer gets the MD5 and JSON checks.
        const QString problem = reply->error() != QNetworkReply::NoError
            ? reply->errorString()
            : languageBytesProblem(bytes, json::text(entry, "md5"));
        if (!problem.isEmpty()) {
            qCWarning(lcController).noquote() << "<file download>:" << address << "refused:" << problem;
            emit proxyClientMessage(30, false, json::text(entry, "name"));
            return;
        }
        if (!writeRawFile(path, bytes)) {
            emit proxyClientMessage(30, false, json::text(entry, "name"));
            return;
        }
        // The user may have chosen another language while this one was on its way.
        if (getLanguageCode() != code)
            return;
        announceLanguageFile(path);
        showLanguageFlag(entry, true);
        emit proxyClientMessage(30, true, json::text(entry, "name"));
    });
}
