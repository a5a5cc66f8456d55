// Update check, installer download and start.
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/json_value.h"
#include "model/update_info.h"

#include <QDebug>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using json::replyCode;
using json::replyData;

void Controller::checkUpdate()
{
    qCInfo(lcController) << "checkUpdate currentVersion:" << getVersion();
    // Sends the current version together with "install" as the two parameters.
    sendEndpointRequest(
        QStringLiteral("/client/conf/check_version"), { getVersion(), QStringLiteral("install") });
}

void Controller::dealUpdateInfo(const QJsonObject &obj)
{
    qCInfo(lcController) << "<--dealUpdateInfo-->";
    // On a non-zero code, UpdateInfo is left untouched and listeners get false with empty text.
    if (replyCode(obj) != 0) {
        emit updateStatus(false, QString());
        return;
    }
    // UpdateInfo is filled before the signal, so listeners can read the new data at once.
    UpdateInfo::instance()->fill(replyData(obj));
    emit updateStatus(true, QString());
}

void Controller::downloadUpdateFile(QString interfaceStr)
{
    // The flag is set before the guards below, so it stays set even when the download is refused.
    setIsUpdate(true);
    const QString target = dataFolder() + QLatin1Char('/') + getUpdateFileName();
    qCInfo(lcController) << "<Updater launch path:>" << target;
    // m_updateReply is non-null only while a download runs, which rules out two at once.
    if (m_updateReply) {
        qCWarning(lcController) << "<--downloadUpdateFile-->: a download is already running";
        return;
    }
    if (!m_updateDownload.start(target)) {
        qCWarning(lcController) << "<--downloadUpdateFile-->: cannot write" << target;
        return;
    }
    QNetworkRequest request { QUrl(interfaceStr) };
    // Redirects are followed, except from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_updateReply = networkManager()->get(request);
    connect(m_updateReply, &QNetworkReply::downloadProgress, this, &Controller::onDownloadProgress);
    connect(m_updateReply, &QNetworkReply::finished, this, &Controller::onFinished);
}

void Controller::onDownloadProgress(qlonglong currentValue, qlonglong maxValue)
{
    if (!m_updateReply)
        return;
    // Each progress step drains the bytes received so far, so the reply does not buffer the whole
    // installer. maxValue is -1 while the size is unknown.
    m_updateDownload.append(m_updateReply->readAll(), maxValue);
    emit sendDownloadUpdatePraProgress(int(currentValue), int(maxValue));
}

void Controller::onFinished()
{
    if (!m_updateReply)
        return;
    QNetworkReply *reply = m_updateReply;
    // Cleared first, so late progress signals are ignored and a new download can start.
    m_updateReply = nullptr;
    m_updateDownload.append(reply->readAll(), m_updateDownload.total());
    const bool transportOk = reply->error() == QNetworkReply::NoError;
    if (!transportOk)
        qCWarning(lcController) << "<--downloadUpdateFile-->:" << reply->errorString();
    reply->deleteLater();
    const UpdateInfo *info = UpdateInfo::instance();
    // Only the Verified outcome, which checks the transport result together with the listed MD5
    // and size, emits success.
    const auto outcome = m_updateDownload.finish(transportOk, info->getMd5(), info->getSize());
    qCInfo(lcController) << "<--downloadUpdateFile-->:" << UpdateDownload::describe(outcome)
                         << m_updateDownload.received() << "of" << m_updateDownload.total() << "bytes";
    if (outcome == UpdateDownload::Outcome::Verified)
        emit sendDownloadFileSuccess();
}

bool Controller::runProgrameByName(QString name)
{
    const QString path = dataFolder() + QLatin1Char('/') + name;
    qCInfo(lcController) << "<-- Download complete, install the update:-->" << path;
    QString error;
    // Only the name goes to launch; the full path here is used for the log.
    if (!m_updateDownload.launch(name, &error)) {
        qCWarning(lcController) << "<-- install the update:-->" << error;
        return false;
    }
    return true;
}
