// Area catalogue: countries, states, cities, ISPs and postal codes for the line search, the reference files
// they come from, the service's country list with flag pictures and the limit-country setting.
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/country_flags.h"
#include "model/country_info.h"
#include "model/json_value.h"
#include "net/blocking_request.h"
#include "net/reply_timeout.h"
#include "store/data_paths.h"
#include "worker/download_job.h"
#include "worker/thread.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

using json::replyCode;
using json::replyData;
using json::replyMsg;

namespace {

// Flag pictures are kept in the "national" entry under the data folder; both the parsed flag list
// and the picture fetch use this folder.
QString nationalFolder(const DataPaths &paths)
{
    return paths.dataFile(QStringLiteral("national"));
}

} // namespace

// Built and Refused both emit getAreaListStatus and differ only in the success flag. Ignored emits
// nothing.
void Controller::reportAreaBuild(AreaCatalogue::BuildResult result)
{
    switch (result) {
    case AreaCatalogue::BuildResult::Built:
        emit getAreaListStatus(true, QString());
        break;
    case AreaCatalogue::BuildResult::Refused:
        emit getAreaListStatus(false, QString());
        break;
    case AreaCatalogue::BuildResult::Ignored:
        break;
    }
}

// Returns false only when the catalogue could not read the area file. result starts as Ignored, so
// a read that does not set it sends no status signal.
bool Controller::readAreaList()
{
    AreaCatalogue::BuildResult result = AreaCatalogue::BuildResult::Ignored;
    if (!m_area.readAreaList(
            ReferenceFileRefresh(paths()).localPath(ReferenceFile::Area), &result, m_isEncry))
        return false;
    reportAreaBuild(result);
    return true;
}

// download_ISP_success is emitted only when the read replaced the ISP table, not on every
// successful read.
bool Controller::readIspList()
{
    bool replaced = false;
    if (!m_area.readIspList(
            ReferenceFileRefresh(paths()).localPath(ReferenceFile::Isp), &replaced, m_isEncry))
        return false;
    if (replaced)
        emit download_ISP_success();
    return true;
}

// Works the same way as readIspList, but for the postal file and download_ZIP_success.
bool Controller::readPostalList()
{
    bool replaced = false;
    const QString path = ReferenceFileRefresh(paths()).localPath(ReferenceFile::Postal);
    if (!m_area.readPostalList(path, &replaced, m_isEncry))
        return false;
    if (replaced)
        emit download_ZIP_success();
    return true;
}

// No request is sent; the catalogue is built only from the local area file.
void Controller::getAreaList()
{
    qCInfo(lcController) << "getAreaList: the catalogue is read from the area file";
}

// Builds the catalogue from a server answer and hands it the area file path to save to; the result
// goes through reportAreaBuild like a file read.
void Controller::dealAreaList(const QJsonObject &obj)
{
    const QString savePath = ReferenceFileRefresh(paths()).localPath(ReferenceFile::Area);
    reportAreaBuild(m_area.buildCatalogue(obj, false, savePath));
}

// The area, ISP, postal and time-zone downloads all go through refreshReferenceFile, so the
// one-fetch-per-file rule applies to each of them.
void Controller::downLoadArealistfile()
{
    refreshReferenceFile(ReferenceFile::Area, m_links.areaUrl);
}

void Controller::downLoadIsplistfile()
{
    refreshReferenceFile(ReferenceFile::Isp, m_links.ispUrl);
}

void Controller::downLoadZiplistfile()
{
    refreshReferenceFile(ReferenceFile::Postal, m_links.zipUrl);
}

void Controller::downLoadTimeZonefile()
{
    refreshReferenceFile(ReferenceFile::TimeZone, m_timeZoneUrl);
}

// needsDownload decides whether the address is worth fetching at all. The slot in
// m_referenceDownloads is indexed by the enum value and holds the address being fetched until
// byteDownloadFinish clears it.
void Controller::refreshReferenceFile(ReferenceFile file, const QString &address)
{
    const ReferenceFileRefresh refresh(paths());
    if (!refresh.needsDownload(file, address))
        return;
    // One fetch per file at a time: both would write the same download target, and the swap checks the
    // target against the address it was fetched from.
    QString &pending = m_referenceDownloads[size_t(file)];
    if (!pending.isEmpty()) {
        qCInfo(lcController).noquote() << "<file download>:" << ReferenceFileRefresh::row(file).localName
                                       << "is already being fetched from" << pending;
        return;
    }
    pending = address;
    downloadFile(address, refresh.downloadPath(file));
}

void Controller::downloadFile(const QString &address, const QString &savePath)
{
    // downloadJobForPath maps the save path to a worker job number. 0 means the path matches no
    // job, and then nothing is fetched.
    const int job = downloadJobForPath(savePath, dataFolder());
    if (job == 0) {
        qCWarning(lcController).noquote()
            << "<Download process>: Download unknown link, link address:" << address;
        return;
    }
    qCInfo(lcController).noquote() << "<file download>: start downloading the file,path:" << address;
    QNetworkRequest request { QUrl(address) };
    request.setSslConfiguration(blockingRequestSettings().tls);
    QNetworkReply *reply = m_networkManager->get(request);
    // The watchdog aborts the reply after m_downloadTimeoutMs. An abort still ends in finished()
    // with an error, so a timed-out fetch takes the same path as any other failure.
    auto *watchdog = new QReplyTimeout(reply, m_downloadTimeoutMs);
    connect(watchdog, &QReplyTimeout::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::finished, this, [this, reply, job, address, savePath]() {
        // deleteLater takes effect only after control returns to the event loop, so the reply is
        // still valid for the error check and readAll below.
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qCWarning(lcController).noquote()
                << "<file download>:" << address << "failed:" << reply->errorString()
                << "- the fetched bytes are checked before use";
        }
        // Three different worker signals all lead to byteDownloadFinish. The thread deletes itself
        // when it finishes, so nothing else holds it.
        auto *thread = new Thread(job, reply->readAll(), savePath);
        connect(thread, &Thread::sign_bool_download_arealist, this, &Controller::byteDownloadFinish);
        connect(thread, &Thread::sign_bool_download_isp, this, &Controller::byteDownloadFinish);
        connect(thread, &Thread::sign_country_flag, this, &Controller::byteDownloadFinish);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
    });
}

void Controller::byteDownloadFinish(bool success, int index, QString downLoadPath)
{
    qCInfo(lcController) << "<Download successful>:<Thread ID>:" << index;
    qCInfo(lcController).noquote() << "<save address>:" << downLoadPath;
    qCInfo(lcController) << "<Download file size>：" << QFileInfo(downLoadPath).size();
    // Other jobs (language files, pictures) are used where they are saved.
    const ReferenceFileRow *row = ReferenceFileRefresh::rowForJob(index);
    if (!row)
        return;
    // The address is copied before the slot is cleared, because swapIn needs it. The slot is
    // cleared even on failure, so a failed write does not block the next refresh of that file.
    QString &pending = m_referenceDownloads[size_t(row->file)];
    const QString address = pending;
    pending.clear();
    if (!success) {
        qCWarning(lcController).noquote()
            << "<file download>:" << downLoadPath << "could not be written - kept" << row->localName;
        return;
    }
    // swapIn moves the download into place and reports whether the file was replaced. Only a
    // replacement updates the tables in memory.
    const ReferenceFileRefresh::Swap swap = ReferenceFileRefresh(paths()).swapIn(row->file, address);
    if (swap.replaced)
        applyReferenceSwap(row->file, swap.content);
}

void Controller::applyReferenceSwap(ReferenceFile file, const QJsonDocument &content)
{
    switch (file) {
    case ReferenceFile::Area:
        // The area catalogue re-reads the whole file, and readAreaList emits its own status. The
        // ISP and postal tables are set straight from the content swapIn already parsed.
        readAreaList();
        break;
    case ReferenceFile::Isp:
        m_area.setIspTable(content.object());
        emit download_ISP_success();
        break;
    case ReferenceFile::Postal:
        m_area.setPostalTable(content.object());
        emit download_ZIP_success();
        break;
    case ReferenceFile::TimeZone:
        break; // read where a zone is looked up
    }
}

QStringList Controller::getCountryNameList()
{
    // The country list is filtered by the current m_limitCountry.
    return m_area.countryNameList(m_limitCountry);
}

QStringList Controller::searchCountryNameList(QString cName)
{
    return m_area.searchCountryNameList(cName);
}

QStringList Controller::getStateNameList()
{
    return m_area.stateNameList();
}

QStringList Controller::searchStateNameList(QString countryCode, QString sName)
{
    return m_area.searchStateNameList(countryCode, sName);
}

QStringList Controller::getCityNameList(QString cName)
{
    Q_UNUSED(cName) // every city is listed
    return m_area.cityNameList();
}

QStringList Controller::searchCityNameList(QString countrycode, QString stateCode, QString cName)
{
    return m_area.searchCityNameList(countrycode, stateCode, cName);
}

QStringList Controller::searchIspList(QString mCountry, QString cName)
{
    return m_area.searchIspList(mCountry, cName);
}

QStringList Controller::searchZipList(QString mCountry, QString cName)
{
    return m_area.searchZipList(mCountry, cName);
}

// When the country is missing, message 12 is sent with a failure flag before false is returned.
bool Controller::isContains_Limit_Country(QString limitCountry)
{
    if (m_area.containsLimitCountry(limitCountry))
        return true;
    emit proxyClientMessage(12, false, QString());
    return false;
}

void Controller::putLimitCountry()
{
    // Sends the current m_limitCountry; the answer comes back through dealLimitCountry as message
    // 5.
    sendEndpointRequest(QStringLiteral("/api/user_set"), { m_limitCountry });
}

void Controller::dealLimitCountry(const QJsonObject &obj)
{
    if (replyCode(obj) == 0)
        emit proxyClientMessage(5, true, QStringLiteral("Limit country saved successfully"));
    else
        emit proxyClientMessage(5, false, replyMsg(obj));
}

void Controller::getCountryFlag()
{
    sendEndpointRequest(QStringLiteral("/api/server/get_country"), { QStringLiteral("0") });
}

void Controller::dealCountryFlag(const QJsonObject &obj)
{
    if (replyCode(obj) != 0) {
        qCInfo(lcController) << "<--dealCountryFlag--> code:" << replyCode(obj) << replyMsg(obj);
        return;
    }
    // Each answer is the whole list: it replaces the previous one rather than adding to it.
    clearObjectList(m_countryFlagList);
    m_countryNames.clear();
    const QString folder = nationalFolder(paths());
    const QJsonArray data = obj.value(QLatin1String("data")).toArray();
    for (const CountryFlag &flag : countryflags::parse(data)) {
        m_countryFlagList.append(countryflags::makeCountryInfo(flag, folder, this));
        // Codes are stored in lower case, so countryName finds them whatever the caller's case.
        m_countryNames.insert(flag.code.toLower(), flag.name);
    }
    // Message 101 goes out once the list is built but before the pictures are fetched; the picture
    // paths are updated later by downLoadCountryNational.
    emit proxyClientMessage(101, true, QString());
    downLoadCountryNational();
}

void Controller::downLoadCountryNational()
{
    // While a fetch runs, further calls only set m_flagFetchAgain. Any number of them collapse
    // into a single extra run when the current one ends.
    if (m_flagFetchRunning) {
        m_flagFetchAgain = true; // two fetches would write the same pictures
        return;
    }
    QStringList paths;
    // QPointer becomes null if a CountryInfo is deleted while the worker runs, for example by a
    // new flag list. targets.value then gives null and that result is skipped.
    QVector<QPointer<CountryInfo>> targets;
    for (QObject *object : qAsConst(m_countryFlagList)) {
        auto *info = static_cast<CountryInfo *>(object);
        paths << info->qPath();
        targets << info;
    }
    m_flagFetchRunning = true;
    // The vector is shared between the worker, which fills it, and the finished handler, which
    // reads it. The worker copies the paths, folder and settings, so it never touches the
    // controller.
    auto cached = std::make_shared<QVector<QPair<int, QString>>>();
    auto *thread = new Thread(15);
    thread->setTask(
        [paths, cached, folder = nationalFolder(this->paths()), settings = blockingRequestSettings()]() {
            *cached = countryflags::fetchPictures(
                paths, folder, [&settings](const QString &address, const QString &path) {
                    // After an interruption request, the pictures not yet fetched are skipped
                    // rather than downloaded.
                    if (!QThread::currentThread()->isInterruptionRequested())
                        blocking::downloadImage(address, path, settings);
                });
        });
    // Runs on the main thread once the worker is done (queued from the worker's finished()).
    connect(thread, &QThread::finished, this, [this, thread, targets, cached]() {
        thread->deleteLater();
        for (const auto &entry : qAsConst(*cached)) {
            // entry.first is the position in paths, which matches the position in targets because
            // both were filled in the same loop.
            if (CountryInfo *info = targets.value(entry.first))
                info->setQPath(entry.second);
        }
        m_flagFetchRunning = false;
        if (m_flagFetchAgain) {
            m_flagFetchAgain = false;
            downLoadCountryNational();
        }
    });
    thread->start();
}

QList<QObject *> Controller::getCountryInfo(QString value)
{
    // Codes are collected in list order, so the positions that select returns index
    // m_countryFlagList directly.
    QStringList codes;
    for (QObject *object : qAsConst(m_countryFlagList))
        codes << static_cast<CountryInfo *>(object)->qCode();
    QList<QObject *> chosen;
    for (int position : countryflags::select(codes, value, m_limitCountry))
        chosen << m_countryFlagList.at(position);
    return chosen;
}

QString Controller::countryName(QString code)
{
    // An unknown code gives an empty string.
    return m_countryNames.value(code.toLower());
}
