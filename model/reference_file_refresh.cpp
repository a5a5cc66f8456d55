#include "model/reference_file_refresh.h"

#include "model/json_cursor.h"
#include "store/data_files.h"
#include "store/encryptor.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

Q_LOGGING_CATEGORY(lcReferenceFiles, "kavoli.area.files")

namespace {

// A fetched area file of this many countries or fewer is taken for a cut or error answer.
constexpr int kMinimumCountries = 51;

const ReferenceFileRow kRows[] = {
    { ReferenceFile::Area, "areaList.json", "staticArealist.json", 3, true },
    { ReferenceFile::Isp, "ispList.json", "staticIsp.json", 4, true },
    { ReferenceFile::Postal, "postalList.json", "staticPostal.json", 8, true },
    { ReferenceFile::TimeZone, "time_zone.json", "statictime_zone.json", 7, false },
};

bool everyMember(const QJsonObject &object, QJsonValue::Type type)
{
    return std::all_of(
        object.begin(), object.end(), [type](const QJsonValue &value) { return value.type() == type; });
}

// Elements of a text that is one JSON array, checked throughout; -1 for anything else.
int arrayLength(const QByteArray &text)
{
    JsonCursor json(text);
    if (json.type() != JsonCursor::Type::Array || !json.beginArray())
        return -1;
    int length = 0;
    while (json.nextElement()) {
        if (!json.skip())
            return -1;
        ++length;
    }
    return json.atEnd() ? length : -1;
}

// Why a fetched text is not a good copy of `file`; empty when it is. *content gets the parsed tables (the
// area file is walked without building a document: it reaches megabytes).
QString contentFault(ReferenceFile file, const QByteArray &text, QJsonDocument *content)
{
    if (file == ReferenceFile::Area) {
        const int countries = arrayLength(text);
        if (countries < 0)
            return QStringLiteral("not a JSON array");
        if (countries < kMinimumCountries)
            return QStringLiteral("only %1 countries").arg(countries);
        return {};
    }
    *content = QJsonDocument::fromJson(text);
    // An error answer ({"code":..,"msg":..}) is an object too; a table holds only arrays (ISP, postal) or
    // zone names (time zones).
    const QJsonValue::Type member = file == ReferenceFile::TimeZone ? QJsonValue::String : QJsonValue::Array;
    if (content->isObject() && everyMember(content->object(), member))
        return {};
    *content = QJsonDocument();
    return file == ReferenceFile::TimeZone ? QStringLiteral("not a table of zone names by country")
                                           : QStringLiteral("not a table of arrays by country");
}

} // namespace

ReferenceFileRefresh::ReferenceFileRefresh(const DataPaths &paths)
    : m_paths(paths)
{ }

const ReferenceFileRow &ReferenceFileRefresh::row(ReferenceFile file)
{
    return kRows[static_cast<int>(file)];
}

const ReferenceFileRow *ReferenceFileRefresh::rowForJob(int job)
{
    const auto it = std::find_if(
        std::begin(kRows), std::end(kRows), [job](const ReferenceFileRow &r) { return r.job == job; });
    return it == std::end(kRows) ? nullptr : it;
}

QString ReferenceFileRefresh::localPath(ReferenceFile file) const
{
    return m_paths.dataFile(QLatin1String(row(file).localName));
}

QString ReferenceFileRefresh::installCopyPath(ReferenceFile file) const
{
    return m_paths.installFile(QLatin1String("config/") + QLatin1String(row(file).localName));
}

QString ReferenceFileRefresh::downloadPath(ReferenceFile file) const
{
    return m_paths.dataFile(QLatin1String(row(file).downloadName));
}

QString ReferenceFileRefresh::digestNamedBy(const QString &address)
{
    static const QRegularExpression kDigest(QStringLiteral("[0-9a-fA-F]{32}"));
    const QString name = address.section(QLatin1Char('/'), -1);
    return kDigest.match(name).captured().toLower();
}

bool ReferenceFileRefresh::needsDownload(ReferenceFile file, const QString &address) const
{
    const ReferenceFileRow &r = row(file);
    if (address.isEmpty()) {
        qCInfo(lcReferenceFiles).noquote() << r.localName << "has no download address";
        return false;
    }
    if (r.compareDigest && store::checkMd5(address, localPath(file))) {
        qCInfo(lcReferenceFiles).noquote() << QString::fromLatin1(r.localName) + QStringLiteral(" equal ");
        return false;
    }
    return true;
}

ReferenceFileRefresh::Swap ReferenceFileRefresh::swapIn(ReferenceFile file, const QString &address) const
{
    const ReferenceFileRow &r = row(file);
    const QString fetched = downloadPath(file);
    Swap swap;
    auto refuse = [&](const QString &reason, bool dropFetched) {
        swap.reason = reason;
        qCWarning(lcReferenceFiles).noquote()
            << "<reference file>:" << r.downloadName << "refused:" << reason << "- kept" << r.localName;
        if (dropFetched)
            QFile::remove(fetched);
        return swap;
    };

    QFile in(fetched);
    if (!in.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot read the fetched file"), false);
    const QByteArray plain = Encryptor().decrypt(in.readAll());
    in.close();

    const QString expected = digestNamedBy(address);
    if (!expected.isEmpty()) {
        const QString actual
            = QString::fromLatin1(QCryptographicHash::hash(plain, QCryptographicHash::Md5).toHex());
        if (actual != expected)
            return refuse(QStringLiteral("MD5 %1, the address names %2").arg(actual, expected), true);
    }
    QJsonDocument content;
    const QString fault = contentFault(file, plain, &content);
    if (!fault.isEmpty()) {
        // A short but well-formed area list stays where it is for inspection; anything else goes.
        const bool keepFetched = fault.startsWith(QLatin1String("only "));
        return refuse(fault, !keepFetched);
    }

    if (!store::copyFileContents(fetched, localPath(file)))
        return refuse(QStringLiteral("cannot write %1").arg(localPath(file)), false);
    // The install folder may be read-only (a system-wide install); the data folder's copy is what is read.
    if (!store::copyFileContents(fetched, installCopyPath(file)))
        qCWarning(lcReferenceFiles).noquote() << "<reference file>: cannot update" << installCopyPath(file);
    QFile::remove(fetched);
    qCInfo(lcReferenceFiles).noquote() << "<reference file>:" << r.localName << "replaced from" << address;
    swap.replaced = true;
    swap.content = content;
    return swap;
}
