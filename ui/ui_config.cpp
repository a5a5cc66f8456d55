/*
 * Loads a JSON language file that maps screen uids and keys to texts and picture names, stores it
 * in m_uiData and pushes each value to the screens through cplusSignalUpdateData. initConfig picks
 * the file and the folder named by oemname, then loadUiConfig calls loadOnce and switches to a
 * fallback language file whenever parsing fails. Picture values become file URLs under that folder
 * before they leave the class.
 */
#include "ui/ui_config.h"

#include "ui/ui_log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

namespace {

const char kShippedEnglish[] = "/Language/en_20240826.json";

bool isPictureKey(const QString &key)
{
    return key == QLatin1String("source") || key.contains(QLatin1String("img"));
}

} // namespace

UiConfig::UiConfig(QObject *parent)
    : QObject(parent)
    , m_installFolder(QCoreApplication::applicationDirPath())
{
    // --uireload turns on the content-hash check in loadOnce and the timer signal in initConfig.
    m_reload = QCoreApplication::arguments().contains(QStringLiteral("--uireload"));
}

void UiConfig::SetFileName(const QString &name)
{
    if (name == m_fileName)
        return;
    m_fileName = name;
    emit fileNameChanged(name);
}

void UiConfig::SetFilderName(const QString &name)
{
    if (name == m_filderName)
        return;
    m_filderName = name;
    emit filderNameChanged(name);
}

void UiConfig::initConfig(QString oemname)
{
    if (m_fileName.isEmpty())
        SetFileName(m_installFolder + QLatin1String(kShippedEnglish));
    m_oemName = oemname;
    SetFilderName(m_installFolder + QStringLiteral("/json/") + oemname + QLatin1Char('/'));
    loadUiConfig();
    // In reload mode the timer signal is sent instead of the reload request, even after a parse
    // failure.
    if (m_reload)
        emit cplusSignalTimer(1);
    else if (m_parseError)
        emit cplusSignalUiReload(QStringLiteral("all"), 1);
}

QString UiConfig::fallbackFile(const QString &installFolder, const QString &damagedFile)
{
    static const char *const kCodes[] = { "zh", "fr", "id", "nl", "th", "vi", "ru" };
    for (const char *code : kCodes) {
        // The first code followed by "_" anywhere in the path wins: a damaged
        // ".../Language/ru_x.json" gives ".../Language/ru.json", and no match gives en.json.
        if (damagedFile.contains(QLatin1String(code) + QLatin1Char('_')))
            return installFolder + QStringLiteral("/Language/%1.json").arg(QLatin1String(code));
    }
    return installFolder + QStringLiteral("/Language/en.json");
}

void UiConfig::loadUiConfig()
{
    // A fallback that is itself damaged must not send us round in circles.
    QSet<QString> tried;
    while (!loadOnce()) {
        tried.insert(m_fileName);
        const QString fallback = fallbackFile(m_installFolder, m_fileName);
        // Each fallback is tried only once. If en.json is damaged too, its own fallback is
        // en.json, which is already tried, so loading stops and the earlier texts stay.
        if (tried.contains(fallback)) {
            qCWarning(lcUi).noquote() << "json error! no usable fallback for" << m_fileName;
            return;
        }
        qCWarning(lcUi).noquote() << "json error!" << m_fileName << "- loading" << fallback;
        SetFileName(fallback);
    }
}

bool UiConfig::loadOnce()
{
    qCInfo(lcUi).noquote() << "loadUiConfig:" << m_fileName;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcUi).noquote() << "could't open projects json:" << m_fileName;
        return true; // nothing to fall back from: the screens keep their texts
    }
    const QByteArray bytes = file.readAll();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // A valid document whose top level is not an object also counts as damaged.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        m_parseError = true;
        return false;
    }
    m_parseError = false;
    // An unchanged file is not applied again, so repeated reloads send no update signals.
    if (m_reload) {
        const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
        if (hash == m_lastHash)
            return true;
        m_lastHash = hash;
    }
    apply(doc.object());
    return true;
}

void UiConfig::apply(const QJsonObject &language)
{
    for (auto uid = language.begin(); uid != language.end(); ++uid) {
        // Top-level values that are not objects are skipped, and so are nested objects inside a
        // uid.
        if (!uid.value().isObject())
            continue;
        const QJsonObject entries = uid.value().toObject();
        QJsonObject stored;
        for (auto key = entries.begin(); key != entries.end(); ++key) {
            if (key.value().isObject())
                continue;
            stored.insert(key.key(), key.value());
        }
        // The uid's whole entry is replaced, so keys missing from a newer file disappear.
        m_uiData.insert(uid.key(), stored);
        for (auto key = stored.begin(); key != stored.end(); ++key)
            emit cplusSignalUpdateData(
                key.key(), presented(key.key(), key.value().toVariant()), m_filderName);
    }
}

QVariant UiConfig::presented(const QString &key, const QVariant &value) const
{
    if (!isPictureKey(key))
        return value;
    // A local file address; QUrl writes the slashes each platform needs.
    return QUrl::fromLocalFile(m_filderName + value.toString()).toString();
}

QVariant UiConfig::getUiData(QString qstrUid, QString qstrKey) const
{
    const QJsonValue value = m_uiData.value(qstrUid).toObject().value(qstrKey);
    // Unknown uids and keys give an empty QVariant.
    if (value.isUndefined())
        return QVariant();
    return presented(qstrKey, value.toVariant());
}

QVariant UiConfig::GetPngPath(QString qstrUid, QString qstrKey) const
{
    return getUiData(qstrUid, qstrKey);
}

QVariant UiConfig::GetUi(QString qstrUid, QString qstrKey) const
{
    Q_UNUSED(qstrUid)
    Q_UNUSED(qstrKey)
    const QVariant varBack;
    qCInfo(lcUi) << "varBack:" << varBack;
    return varBack;
}

QVariant UiConfig::CreateObject(QString qstrUid, QString qstrKey) const
{
    Q_UNUSED(qstrUid)
    Q_UNUSED(qstrKey)
    return QVariant();
}
