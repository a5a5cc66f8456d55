// Remote configuration, side-bar icons, balance and public IP check.
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/account_reply.h"
#include "model/icon_info.h"
#include "model/image_cache.h"
#include "model/json_value.h"
#include "model/remote_config.h"
#include "model/user_info.h"
#include "net/blocking_request.h"
#include "worker/thread.h"

#include <QDebug>
#include <QDir>
#include <QJsonObject>
#include <QUrl>

using json::replyCode;
using json::replyData;
using json::replyMsg;

// Icons live under the data folder; appendIcons builds cache paths from it and downLoadIcon
// creates it before downloading, so both agree on where each file is.
QString Controller::iconFolder() const
{
    return dataFolder() + QStringLiteral("/icon");
}

void Controller::getConfig()
{
    sendEndpointRequest(QStringLiteral("/client/conf/config"), {});
}

void Controller::getUesrIpNumber()
{
    sendEndpointRequest(QStringLiteral("/client/user/balance"), {});
}

void Controller::checkIp()
{
    sendEndpointRequest(QStringLiteral("/client/conf/checkip"), {});
}

// Each record from parseIconList becomes an IconInfo parented to the controller and appended to
// m_iconList. Entries already in the list are kept. The local hover and default paths come from
// imagecache::localPath on this folder and the remote image address.
void Controller::appendIcons(const QJsonObject &data)
{
    const QString folder = iconFolder();
    for (const IconRecord &record : parseIconList(data)) {
        auto *icon = new IconInfo(this);
        icon->setQId(record.id);
        icon->setQImgHover(record.img);
        icon->setQImgDefault(record.imgGrey);
        icon->setQUrl(record.url);
        icon->setQHoverPath(imagecache::localPath(folder, record.img));
        icon->setQDefaultPath(imagecache::localPath(folder, record.imgGrey));
        qCInfo(lcController) << "HOVER :" << icon->qHoverPath();
        qCInfo(lcController) << "Defalut :" << icon->qDefaultPath();
        m_iconList.append(icon);
    }
}

// A nonzero reply code reports failure and changes nothing. Otherwise the icons are appended, and
// every link change is made on a copy of m_links. The copy is stored only after all steps have
// run.
void Controller::dealConfig(const QJsonObject &obj)
{
    qCInfo(lcController) << "CONFIG  JSON" << obj;
    if (replyCode(obj) != 0) {
        emit getConfigStatus(false, QString());
        return;
    }
    const QJsonObject data = replyData(obj);
    appendIcons(data);

    RemoteLinks links = m_links;
    // Slot (id - 1) * 2 holds the hover source and the next slot the default one; id 3, for
    // example, fills slots 4 and 5. Slots for ids that never appear stay empty strings.
    QVector<QString> sources(8); // hover, default for icons 1 to 4
    bool missing = false;
    // The whole list is walked, including icons kept from earlier replies, so a later icon with
    // the same id overwrites the earlier one's slots and link.
    for (QObject *object : qAsConst(m_iconList)) {
        const auto *icon = static_cast<IconInfo *>(object);
        const int id = icon->qId();
        if (id < 1 || id > 4)
            continue;
        links.applyIconLink(id, icon->qUrl());
        sources[(id - 1) * 2] = imagecache::displaySource(icon->qHoverPath(), icon->qImgHover());
        sources[(id - 1) * 2 + 1] = imagecache::displaySource(icon->qDefaultPath(), icon->qImgDefault());
        missing = missing || !imagecache::isHaveFile(icon->qHoverPath())
            || !imagecache::isHaveFile(icon->qDefaultPath());
    }
    // A download is started when any hover or default file is missing. qml_icon_path is still
    // emitted at once with whatever displaySource chose, and qml_icon_downfinished follows when
    // the worker ends.
    if (missing)
        downLoadIcon();
    emit qml_icon_path(
        sources[0], sources[1], sources[2], sources[3], sources[4], sources[5], sources[6], sources[7]);

    links.apply(data);
    emit qml_getBrowserListHelpUrl(links.adsBrowserHelp, links.byteBrowserHelp);
    qCInfo(lcController) << "s5_domain:" << json::text(data, "s5_domain");
    m_links = links;
    emit getConfigStatus(true, QString());
}

void Controller::downLoadIcon()
{
    // A second call while a download runs does nothing. The flag is cleared only in the finished
    // handler below.
    if (m_iconDownloadRunning)
        return;
    struct Job
    {
        QString address;
        QString path;
        const char *label;
    };
    QVector<Job> jobs;
    for (QObject *object : qAsConst(m_iconList)) {
        const auto *icon = static_cast<IconInfo *>(object);
        // An icon whose hover or default address lacks "http" adds neither job.
        if (!icon->qImgHover().contains(QLatin1String("http"))
            || !icon->qImgDefault().contains(QLatin1String("http")))
            continue;
        jobs.append({ icon->qImgHover(), icon->qHoverPath(), "Down Hover Path:" });
        jobs.append({ icon->qImgDefault(), icon->qDefaultPath(), "Down Default Path:" });
    }
    // The folder is created before the worker starts, so every job has a directory to write into.
    QDir().mkpath(iconFolder());
    m_iconDownloadRunning = true;
    // The downloads block, so they run on a worker; the results are read on the main thread.
    auto *thread = new Thread(16);
    // Jobs and settings are captured by value, so the worker reads no controller state.
    // Interruption is checked between jobs, so a stop request ends the loop after the current
    // download.
    thread->setTask([jobs, settings = blockingRequestSettings()]() {
        for (const Job &job : jobs) {
            if (QThread::currentThread()->isInterruptionRequested())
                break;
            // An empty path or an existing file skips that job, so repeated runs fetch only what
            // is missing.
            if (job.path.isEmpty() || imagecache::isHaveFile(job.path))
                continue;
            qCInfo(lcController) << job.label << job.path;
            blocking::downloadImage(job.address, job.path, settings);
        }
    });
    // The handler runs on the controller's thread because this is the context object. It frees the
    // thread, clears the flag and notifies the screens even when jobs were skipped or interrupted.
    connect(thread, &QThread::finished, this, [this, thread]() {
        thread->deleteLater();
        m_iconDownloadRunning = false;
        emit qml_icon_downfinished();
    });
    thread->start();
}

// The position is an index into m_iconList, not an icon id. Out of range it gives an empty string;
// otherwise it gives a file URL of the local path.
static QString iconFile(const QList<QObject *> &icons, int position, bool hover)
{
    if (position < 0 || position >= icons.size())
        return {};
    const auto *icon = static_cast<IconInfo *>(icons.at(position));
    return QUrl::fromLocalFile(hover ? icon->qHoverPath() : icon->qDefaultPath()).toString();
}

QString Controller::getHoverIcon(int type)
{
    return iconFile(m_iconList, type, true);
}

QString Controller::getDefaultIcon(int type)
{
    return iconFile(m_iconList, type, false);
}

QString Controller::getOfficeSite()
{
    return officeSite(getOfficalWebSit());
}

// Status is reported as the strings "0", "2" or "1". On success m_showTip is cleared before
// checkIp, so the IP check that follows a balance read is reported with the tip flag off.
void Controller::dealUserIpNumber(const QJsonObject &obj)
{
    switch (replyCode(obj)) {
    case 0:
        UserInfo::instance()->setIpNums(formatBalance(replyData(obj).value(QLatin1String("balance"))));
        emit getUserIpNumsStatus(
            QStringLiteral("0"), QStringLiteral("The number of remaining IPs was successfully obtained"));
        m_showTip = false;
        checkIp();
        break;
    case 2:
        emit getUserIpNumsStatus(QStringLiteral("2"), replyMsg(obj));
        break;
    default:
        emit getUserIpNumsStatus(
            QStringLiteral("1"), QStringLiteral("Failed to get the remaining IP number"));
        break;
    }
}

void Controller::dealCheckIp(const QJsonObject &obj)
{
    qCInfo(lcController) << "dealCheckIp-->";
    const QJsonObject data = replyData(obj);
    const int code = replyCode(obj);
    // Only codes 0 and -1 emit checkIpStatus; any other code emits nothing, but still resets the
    // flag below.
    if (code == 0) {
        emit checkIpStatus(true, json::text(data, "ip"), QStringLiteral("Update local IP successfully"),
            QString(), m_showTip);
    } else if (code == -1) {
        qCInfo(lcController) << "Unsupported regions IP";
        emit checkIpStatus(false, json::text(data, "ip"), replyMsg(obj), json::text(data, "tip"), m_showTip);
    }
    // The flag goes back to true, so only the check started from a balance reply passes false.
    m_showTip = true;
}
