/*
 * Manages the lines of the day, the favourites and the batch selection, which is kept as text. The
 * lines of the day are stored per account in an encrypted todayList.json, written directly or on a
 * worker; a locked counter keeps an older pending write from replacing a newer one. The service's
 * list is parsed on a worker and merged on the main thread with lines already present, after which
 * sorted copies are computed on another worker and the file is saved. Requests whose answers need
 * their arguments queue them, and each answer dequeues one. Every list change invalidates that
 * list's sorted copies.
 */
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "model/json_value.h"
#include "model/proxy_server_info.h"
#include "model/today_file.h"
#include "model/today_reply.h"
#include "model/user_info.h"
#include "store/data_files.h"
#include "store/data_paths.h"
#include "store/deployment.h"
#include "store/encryptor.h"
#include "worker/thread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSet>

#include <memory>

namespace {
// Appended to the account's folder, so each user has a file of their own.
const QString kTodayFileName = QStringLiteral("/todayList.json");
// A file kept plain by older builds contains this member name; a scrambled one never does.
const QByteArray kPlainTodayMarker = QByteArrayLiteral("sessionId");
// Returned by getFavoriteRemark for an ip that is not a favourite.
const QString kNotFavourite = QStringLiteral("None Found The IP");

// Sort codes 5 to 15, without 13, apply to the lines of the day.
const LineOrder kTodayOrders[] = { { 5, LineKey::Address }, { 6, LineKey::Latency }, { 7, LineKey::Country },
    { 8, LineKey::City }, { 9, LineKey::Postal }, { 10, LineKey::Isp }, { 11, LineKey::BindTime },
    { 12, LineKey::OnLine }, { 14, LineKey::State }, { 15, LineKey::Expiry } };
// Sort codes 17 to 24 apply to the favourites; orderTodayOrFavourites tries the today table first.
const LineOrder kFavouriteOrders[] = { { 17, LineKey::Country }, { 18, LineKey::City }, { 19, LineKey::Isp },
    { 20, LineKey::OnLine }, { 21, LineKey::Latency }, { 22, LineKey::Address }, { 23, LineKey::State },
    { 24, LineKey::Postal } };

// What the file holds: the lines' JSON, or why it cannot be used. A text scrambled with another key
// unscrambles to something that is not whole, and is taken as damaged rather than as an empty list.
struct TodayFileText
{
    // False when the file could not be opened, and the other fields then stay empty.
    bool exists = false;
    // True for an empty file, or for text that came out whole and parses as a JSON array.
    bool usable = false;
    // The bytes as read, kept so that a damaged file can be set aside unchanged.
    QByteArray raw;
    // The text to parse: raw itself when plain, otherwise its decryption.
    QByteArray json;
};

TodayFileText readTodayFile(const QString &path)
{
    TodayFileText out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    out.exists = true;
    out.raw = file.readAll();
    bool intact = true;
    out.json = out.raw.contains(kPlainTodayMarker) ? out.raw : Encryptor().decrypt(out.raw, &intact);
    // A zero-byte file gives both exists and usable true, so it is not treated as damaged.
    out.usable = out.raw.isEmpty() || (intact && QJsonDocument::fromJson(out.json).isArray());
    return out;
}

} // namespace

// ---- the lists ------------------------------------------------------------------------------------

QList<QObject *> Controller::getTodayProxyServerInfo()
{
    // The signal goes out on every call while the list is empty, and the empty list is still
    // returned.
    if (m_todayList.isEmpty())
        emit proxyTodayServerempty();
    return m_todayList;
}

void Controller::clearTodayProxylist()
{
    clearObjectList(m_todayList);
    // The lines are gone, so their sorted copies are dropped too.
    todayListChanged();
}

void Controller::clearFavouriteList()
{
    clearObjectList(m_favoriteList);
    favouritesChanged();
}

void Controller::clearHistoryUsedlist()
{
    clearObjectList(m_historyList);
}

void Controller::todayListChanged()
{
    // Only marks the sorted copies stale; nothing is sorted here.
    m_todayCopies.invalidate();
}

void Controller::favouritesChanged()
{
    m_favouriteCopies.invalidate();
}

// Returns the first entry with the ip, or null; every entry is taken to be a ProxyServerInfo.
ProxyServerInfo *Controller::lineWithIp(const QList<QObject *> &lines, const QString &ip)
{
    for (QObject *object : lines) {
        auto *line = static_cast<ProxyServerInfo *>(object);
        if (line->qIp() == ip)
            return line;
    }
    return nullptr;
}

// index is written only when a match is found, and it may be null.
bool Controller::checkIpInlist(const QList<QObject *> &lines, const QString &ip, int *index)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (static_cast<ProxyServerInfo *>(lines.at(i))->qIp() == ip) {
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

bool Controller::resetTodaylist(const QList<QObject *> &lines, const QString &ip)
{
    Q_UNUSED(ip) // the binding last requested names the line
    const BindRequest request = m_ports.lastRequest();
    // The line is found by the last requested ip, not by the ip argument.
    ProxyServerInfo *line = lineWithIp(lines, request.ip);
    if (!line)
        return false;
    // A request with openPort 0 restarts the line's time, setting the bind time to now and the
    // expired flag to 1; every request sets the port.
    if (request.openPort == 0) {
        line->setQBindTime(int(nowSeconds()));
        line->setQExpired(1);
    }
    line->setQBindPort(request.port);
    return true;
}

void Controller::putLineOfTheDay(ProxyServerInfo *line)
{
    // Another object with the same ip is replaced, so the list keeps one line per address.
    ProxyServerInfo *previous = todayLine(line->qIp());
    if (previous && previous != line) {
        m_todayList.removeOne(previous);
        previous->deleteLater();
    }
    // Removing first makes the prepend move an already listed line to the front instead of listing
    // it twice.
    m_todayList.removeOne(line);
    m_todayList.prepend(line);
    // Here qPrice carries the favourite flag: "1" when the ip is among the favourites, otherwise
    // "0".
    line->setQPrice(checkIsFavorite(line->qIp()) ? QStringLiteral("1") : QStringLiteral("0"));
    todayListChanged();
}

void Controller::removeLineOfTheDay(const QString &ip)
{
    if (ProxyServerInfo *line = todayLine(ip)) {
        qCInfo(lcController) << "proxyTodayServerInfoList->" << ip;
        m_todayList.removeOne(line);
        line->deleteLater();
        todayListChanged();
    }
}

bool Controller::deleteTodayListFromData(QString Ip)
{
    qCInfo(lcController) << "All Need To Delete IPs " << Ip;
    bool removed = false;
    for (const QString &ip : addressText::entries(Ip)) {
        // Loops so that every line with that address goes, not just the first.
        while (ProxyServerInfo *line = todayLine(ip)) {
            m_todayList.removeOne(line);
            line->deleteLater();
            removed = true;
        }
    }
    // Copies are invalidated only when something was removed, and the return value says the same.
    if (removed)
        todayListChanged();
    return removed;
}

// ---- the file -------------------------------------------------------------------------------------

namespace {

bool writeTodayFile(const QString &path, const QVector<todayFile::Record> &records, QString *error)
{
    // Every write is encrypted and replaces the file whole, readable only by its owner.
    const QByteArray scrambled = Encryptor().encrypt(todayFile::toJson(records));
    return store::saveFileAtomically(
        path, scrambled, error, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

bool Controller::savePortUsedInfo()
{
    const QString account = UserInfo::instance()->getUserName();
    // Without a signed-in account there is no folder to write to, and nothing is reported.
    if (account.isEmpty()) {
        qCInfo(lcController) << "savePortUsedInfo: nobody is signed in";
        return false;
    }
    QString error;
    bool ok = false;
    {
        QMutexLocker lock(&m_todayFileWrites->lock);
        // Bumping latest under the lock makes any off-thread write queued earlier see that it is
        // outdated and skip.
        ++m_todayFileWrites->latest;
        // Written on the calling thread while the lock is held, so no worker writes at the same
        // time.
        ok = writeTodayFile(
            paths().userFolder(account) + kTodayFileName, todayFile::snapshot(m_todayList), &error);
    }
    reportTodayFileSaved(ok, error);
    return ok;
}

void Controller::savePortUsedInfoOffThread(QVector<todayFile::Record> records)
{
    const QString account = UserInfo::instance()->getUserName();
    if (account.isEmpty())
        return;
    quint64 mine = 0;
    {
        QMutexLocker lock(&m_todayFileWrites->lock);
        // mine numbers this save, and only a save still numbered latest when its worker runs will
        // write. For example, if saves 4 and 5 are queued in turn, the worker for 4 finds latest 5
        // and writes nothing.
        mine = ++m_todayFileWrites->latest;
    }
    // Starts as success, so a skipped write also reports success.
    auto outcome = std::make_shared<QPair<bool, QString>>(true, QString());
    auto *thread = new Thread(11);
    ++m_todayJobs;
    thread->setTask([writes = m_todayFileWrites, mine, outcome, records = std::move(records),
                        path = paths().userFolder(account) + kTodayFileName]() {
        QMutexLocker lock(&writes->lock);
        // A newer save already wrote a newer list.
        if (writes->latest == mine)
            outcome->first = writeTodayFile(path, records, &outcome->second);
    });
    // Runs on the controller's thread once the worker has ended, so the report and the counter
    // change happen there.
    connect(thread, &QThread::finished, this, [this, thread, outcome]() {
        thread->deleteLater();
        --m_todayJobs;
        reportTodayFileSaved(outcome->first, outcome->second);
    });
    thread->start();
}

void Controller::reportTodayFileSaved(bool ok, const QString &error)
{
    if (!ok) {
        qCWarning(lcController) << "<-- File todayList.json save failed -->" << error;
        emit proxyClientMessage(0, false, QStringLiteral("File todayList.json save failed:") + error);
        return;
    }
    qCInfo(lcController) << "<--file todayList.json saved successfully-->";
    // Success is shown only outside auto proxy mode, while failures are always shown.
    if (!getIsAutoProxy())
        emit proxyClientMessage(0, true, QStringLiteral("Todaylist refreshed successfully"));
}

bool Controller::readPortUsedInfo()
{
    qCInfo(lcController) << "readPortUsedInfo-->";
    const QString account = UserInfo::instance()->getUserName();
    if (account.isEmpty())
        return false;
    const QString path = paths().userFolder(account) + kTodayFileName;
    const TodayFileText file = readTodayFile(path);
    // The list is emptied before the outcome is known, so a missing or damaged file leaves it
    // empty.
    clearTodayProxylist();
    if (!file.exists)
        return false;
    if (!file.usable) {
        // The next save would replace it by the lines bound from now on: keep what the user had.
        qCWarning(lcController)
            << "readPortUsedInfo: todayList.json is damaged or not this account's, set aside";
        store::keepDamagedCopy(path, file.raw, "readPortUsedInfo");
        QFile::remove(path);
        return false;
    }
    // The file's lines are built against the current time and age limits, then each gets its
    // favourite flag.
    const auto lines = todayFile::fromJson(file.json, nowSeconds(), m_ports.ageLimits, this);
    for (ProxyServerInfo *line : lines) {
        line->setQPrice(checkIsFavorite(line->qIp()) ? QStringLiteral("1") : QStringLiteral("0"));
        m_todayList.append(line);
    }
    todayListChanged();
    return true;
}

// ---- the service's lines of the day ---------------------------------------------------------------

void Controller::putTodaylist(QString ip, int port, QString server, QString sn, QString CountryCode,
    QString state, QString city, QString area)
{
    Q_UNUSED(port) // the service keeps the line, not where it is bound
    const UserInfo *user = UserInfo::instance();
    // With no IP count on the user, nothing is sent and userNoIpNums is emitted instead.
    if (user->getIpNums().isEmpty()) {
        emit userNoIpNums();
        return;
    }
    sendEndpointRequest(QStringLiteral("/api/put_tl"),
        { user->getUserName(), QString::number(nowSeconds()), sn, server, ip, CountryCode, state, city,
            area });
}

void Controller::dealputTodayListApi(const QJsonObject &obj)
{
    if (json::replyCode(obj) == 0)
        qCInfo(lcController) << "<--dealputTodayListApi Successfully-->";
    else
        qCInfo(lcController) << "Failed to dealputTodayListApi" << json::replyMsg(obj);
}

void Controller::getTodayList()
{
    qCInfo(lcController) << "<getTodayList--> Network";
    sendEndpointRequest(QStringLiteral("/api/get_tl"), { UserInfo::instance()->getUserName() });
}

void Controller::dealGetTodayListApi(const QJsonObject &obj)
{
    // An already parsed answer goes straight to the worker, with the body left empty.
    mergeServiceTodayList(QByteArray(), obj);
}

// The answer is read and its lines are made on a worker (job 11): parsing, unscrambling and building
// thousands of them would hold up the screens. The worker sees copies only; the main thread takes the new
// lines in. body is the answer as it came, unless parsed is given.
void Controller::mergeServiceTodayList(const QByteArray &body, const QJsonObject &parsed)
{
    auto made = std::make_shared<ServiceLines>();
    auto *thread = new Thread(11);
    ++m_todayJobs;
    thread->setTask([body, parsed, made, now = nowSeconds(), limits = m_ports.ageLimits,
                        favourites = addressesOf(m_favoriteList), key = Deployment::instance().fileKey(),
                        home = QCoreApplication::instance()->thread()]() {
        // The body is parsed only when no parsed object was given; text that is not a JSON object
        // gives an empty one, which counts as not answered.
        const QJsonObject obj = parsed.isEmpty() ? QJsonDocument::fromJson(body).object() : parsed;
        made->answered = !obj.isEmpty();
        made->code = json::replyCode(obj);
        made->message = json::replyMsg(obj);
        if (!made->answered || made->code != 0)
            return;
        const QJsonArray data = obj.value(QLatin1String("data")).toArray();
        // Built from the time, age limits, favourite addresses and file key captured at the start,
        // none of them read from the controller.
        made->lines = todayReply::newLinesOfTheDay(data, now, limits, {}, favourites, key);
        QList<QObject *> objects;
        for (ProxyServerInfo *line : qAsConst(made->lines))
            objects.append(line);
        // Read here while no other thread knows the lines.
        made->keys = sortKeysOf(objects);
        made->records = todayFile::snapshot(objects);
        // The lines were made on the worker's thread and are moved to the main thread before it
        // ends, so the controller can own them.
        for (ProxyServerInfo *line : qAsConst(made->lines))
            line->moveToThread(home);
    });
    connect(thread, &QThread::finished, this, [this, thread, made]() {
        thread->deleteLater();
        --m_todayJobs;
        if (!made->answered) {
            qCWarning(lcController) << "dealGetTodayListApi: the answer is not JSON";
        } else if (made->code != 0) {
            qCInfo(lcController) << "Failed to dealGetTodayListApi" << made->message;
        } else {
            qCInfo(lcController) << "<--dealGetTodayListApi Successfully-->";
            // An empty list is first filled from the file, so the save that follows keeps the
            // file's lines instead of writing only the service's.
            if (m_todayList.isEmpty())
                readPortUsedInfo();
            adoptServiceLines(*made);
        }
    });
    thread->start();
}

void Controller::adoptServiceLines(const ServiceLines &made)
{
    // Lines bound while the worker ran are already here.
    const QSet<QString> known = addressesOf(m_todayList);
    // keys and records start from the current list and grow in step with it, so their entries keep
    // the same positions as the lines.
    QVector<LineSortKeys> keys = sortKeysOf(m_todayList);
    QVector<todayFile::Record> records = todayFile::snapshot(m_todayList);
    int added = 0;
    for (int i = 0; i < made.lines.size(); ++i) {
        ProxyServerInfo *line = made.lines.at(i);
        // A service line whose ip is already listed is dropped; it was never shown, so it is
        // deleted at once.
        if (known.contains(line->qIp())) {
            delete line;
            continue;
        }
        // The controller becomes its parent only once the line is kept.
        line->setParent(this);
        m_todayList.append(line);
        keys.append(made.keys.at(i));
        records.append(made.records.at(i));
        ++added;
    }
    qCInfo(lcController) << "Put non-expiring ones on todaylist" << added;
    todayListChanged();
    // Sorting and saving both run on workers, using the merged keys and records.
    sortTodayCopiesOffThread(std::move(keys));
    savePortUsedInfoOffThread(std::move(records));
}

void Controller::sortTodayCopiesOffThread(QVector<LineSortKeys> keys)
{
    // The list and the generation are captured now, because the computed orders fit only this
    // list.
    const QList<QObject *> lines = m_todayList;
    const quint64 generation = m_todayCopies.generation();
    auto orders = std::make_shared<QVector<QVector<int>>>();
    auto *thread = new Thread(10);
    ++m_todayJobs;
    thread->setTask([keys = std::move(keys), by = m_todayCopies.keys(), orders]() {
        *orders = LineCopies::computeOrders(keys, by);
    });
    connect(thread, &QThread::finished, this, [this, thread, lines, generation, orders]() {
        thread->deleteLater();
        --m_todayJobs;
        // adopt refuses the orders if the copies changed generation meanwhile, for example after a
        // todayListChanged during the sort.
        if (!m_todayCopies.adopt(generation, lines, *orders))
            qCInfo(lcController) << "sorted copies of the lines of the day outdated; sorted when shown";
    });
    thread->start();
}

bool Controller::orderTodayOrFavourites(bool descending, int typeinfo)
{
    // A code found in neither table returns false and changes nothing.
    if (const LineOrder *row = findLineOrder(kTodayOrders, typeinfo)) {
        m_todayList = displayOrder(m_todayCopies.copy(row->key, m_todayList), descending);
        return true;
    }
    if (const LineOrder *row = findLineOrder(kFavouriteOrders, typeinfo)) {
        m_favoriteList = displayOrder(m_favouriteCopies.copy(row->key, m_favoriteList), descending);
        return true;
    }
    return false;
}

void Controller::batchDeleteTodayList(QString IPs, QString username)
{
    qCInfo(lcController) << "Run BatchDeleteTodayList:" << IPs;
    // Queued so that dealBatchDeleteIps can pair each answer with its text, in order.
    m_pendingDeletes.enqueue(IPs);
    sendEndpointRequest(QStringLiteral("/api/del_tl_ip"), { IPs, username });
}

void Controller::dealBatchDeleteIps(const QJsonObject &obj)
{
    // An empty queue yields an empty text, which removes nothing.
    const QString ips = m_pendingDeletes.isEmpty() ? QString() : m_pendingDeletes.dequeue();
    if (json::replyCode(obj) == 0) {
        // On success the lines go, they leave the selection, and the file is saved at once.
        deleteTodayListFromData(ips);
        m_batchSelection = addressText::removed(m_batchSelection, addressText::entries(ips));
        savePortUsedInfo();
    } else {
        qCInfo(lcController) << "Failed to delete lines of the day:" << json::replyMsg(obj);
    }
    // Emitted whether or not the delete succeeded.
    emit qml_batch_delete_ips();
}

// ---- selection and offline lines --------------------------------------------------------------------

void Controller::addBatchIP(QString ip)
{
    // The selection is one text value, and addressText adds to it and removes from it.
    m_batchSelection = addressText::added(m_batchSelection, ip);
}

void Controller::removeBatchIP(QString ip)
{
    m_batchSelection = addressText::removed(m_batchSelection, { ip });
}

bool Controller::checkBatchIP(QString ip)
{
    return addressText::contains(m_batchSelection, ip);
}

QStringList Controller::getBatchIPList() const
{
    return addressText::entries(m_batchSelection);
}

void Controller::selectAllIp()
{
    // Adds every line of the day to the selection.
    for (QObject *line : qAsConst(m_todayList))
        addBatchIP(static_cast<ProxyServerInfo *>(line)->qIp());
}

void Controller::removeAllBatchIP()
{
    m_batchSelection.clear();
    // The remembered offline list is cleared along with the selection.
    m_offlineIps.clear();
}

QString Controller::getOfflineIps()
{
    QStringList offline;
    for (QObject *object : qAsConst(m_todayList)) {
        const auto *line = static_cast<ProxyServerInfo *>(object);
        // A line counts as offline when its qOnLine is the text "0".
        if (line->qOnLine() == QLatin1String("0"))
            offline << line->qIp();
    }
    // Kept so that getOfflineList and removeOfflinesIp work on this same list until it is
    // recomputed.
    m_offlineIps = offline.join(QLatin1Char(','));
    if (offline.isEmpty())
        emit proxyClientMessage(31, false, QStringLiteral("没有过期IP"));
    return m_offlineIps;
}

QStringList Controller::getOfflineList() const
{
    return addressText::entries(m_offlineIps);
}

void Controller::removeOfflinesIp()
{
    m_batchSelection = addressText::removed(m_batchSelection, addressText::entries(m_offlineIps));
}

bool Controller::checkTodayListEmptyMessage()
{
    // True means the action cannot go on: 33 when there are no lines, 34 when none is selected.
    if (m_todayList.isEmpty()) {
        emit proxyClientMessage(33, true, QString());
        return true;
    }
    if (m_batchSelection.isEmpty()) {
        emit proxyClientMessage(34, false, QString());
        return true;
    }
    return false;
}

// ---- favourites -------------------------------------------------------------------------------------

bool Controller::checkIsFavorite(QString ip)
{
    qCInfo(lcController) << "Check Favorite IP:" << ip;
    return lineWithIp(m_favoriteList, ip) != nullptr;
}

void Controller::setCollectIp(QString ip, QString collect)
{
    // The ip and value wait in the queue until dealgetCollectIp pairs them with the answer.
    m_pendingCollects.enqueue({ ip, collect });
    sendEndpointRequest(QStringLiteral("/api/collect"), { UserInfo::instance()->getUserName(), ip, collect });
}

void Controller::dealgetCollectIp(const QJsonObject &obj)
{
    // An empty queue gives an empty request, whose value, not being "1", is read as a removal.
    const PendingFavourite request
        = m_pendingCollects.isEmpty() ? PendingFavourite() : m_pendingCollects.dequeue();
    if (json::replyCode(obj) != 0) {
        qCInfo(lcController) << "Failed to change a favourite:" << request.ip << json::replyMsg(obj);
        emit proxyClientMessage(17, false, json::replyMsg(obj));
        return;
    }
    // "1" adds a favourite once, and anything else removes it; the line of the day's flag follows
    // either way.
    const bool favourite = request.value == QLatin1String("1");
    if (favourite && !checkIsFavorite(request.ip))
        addLineToFavoriteList(request.ip);
    else if (!favourite)
        deleteFavoriteListData(request.ip);
    setTodayListFavoriteRemark(request.ip, favourite ? QStringLiteral("1") : QStringLiteral("0"));
    if (favourite)
        emit qml_favorite();
    else
        emit qml_unfavorite();
}

void Controller::getCollectList()
{
    sendEndpointRequest(QStringLiteral("/api/collect_list"), { UserInfo::instance()->getUserName() });
}

void Controller::dealgetCollectList(const QJsonObject &obj)
{
    qCInfo(lcController) << "dealgetCollectList";
    if (json::replyCode(obj) != 0) {
        emit proxyClientMessage(18, false, QStringLiteral("Failed to get favorites list"));
        return;
    }
    // The favourites are replaced whole by the service's list, and their copies are then rebuilt.
    clearFavouriteList();
    for (ProxyServerInfo *line : todayReply::favourites(obj.value(QLatin1String("data")).toArray())) {
        line->setParent(this);
        m_favoriteList.append(line);
    }
    favouritesChanged();
    m_favouriteCopies.rebuild(m_favoriteList);
    // Every line of the day has its favourite flag reset against the new list.
    for (QObject *object : qAsConst(m_todayList)) {
        auto *line = static_cast<ProxyServerInfo *>(object);
        line->setQPrice(checkIsFavorite(line->qIp()) ? QStringLiteral("1") : QStringLiteral("0"));
    }
    emit proxyClientMessage(18, true, QStringLiteral("Succeeded in obtaining the favorites list."));
}

void Controller::setFavoritesRemark(QString username, QString ip, QString remark)
{
    // Queued for dealCollectRemark, which pairs answers with requests in order.
    m_pendingRemarks.enqueue({ ip, remark });
    sendEndpointRequest(QStringLiteral("/api/collect_remark"), { username, ip, remark });
}

void Controller::dealCollectRemark(const QJsonObject &obj)
{
    const PendingFavourite request
        = m_pendingRemarks.isEmpty() ? PendingFavourite() : m_pendingRemarks.dequeue();
    if (json::replyCode(obj) != 0) {
        qCInfo(lcController) << "Failed to store a remark:" << request.ip << json::replyMsg(obj);
        emit proxyClientMessage(17, false, json::replyMsg(obj));
        return;
    }
    // The remark is applied locally only after the service has accepted it.
    setFavoritesListRemark(request.ip, request.value);
    emit qml_favorite_remark();
}

void Controller::setFavoritesListRemark(QString ip, QString remark)
{
    if (ProxyServerInfo *line = lineWithIp(m_favoriteList, ip)) {
        line->setQRemarks(remark);
        // A changed remark invalidates the favourites' sorted copies.
        favouritesChanged();
    }
}

void Controller::setTodayListFavoriteRemark(QString ip, QString value)
{
    if (ProxyServerInfo *line = todayLine(ip))
        line->setQPrice(value);
}

QString Controller::getFavoriteRemark(QString ip)
{
    const ProxyServerInfo *line = lineWithIp(m_favoriteList, ip);
    return line ? line->qRemarks() : kNotFavourite;
}

void Controller::addRemarks(QString message, QString ip)
{
    Q_UNUSED(message)
    Q_UNUSED(ip)
}

void Controller::addLineToFavoriteList(QString ip)
{
    if (checkIsFavorite(ip)) {
        emit proxyClientMessage(17, false, QStringLiteral("The IP you selected has been favorited."));
        return;
    }
    const ProxyServerInfo *source = todayLine(ip);
    // A line that is not a line of the day is looked for in the general line list, and an ip found
    // in neither is ignored without a message.
    if (!source)
        source = m_lineList.findByIp(ip);
    if (!source)
        return;
    ProxyServerInfo *line = copyLine(*source, this);
    // The copy gets a newly drawn ping and an id equal to the count before it is added, for
    // example 3 when there were 3 favourites.
    line->setQPing(LineList::drawPing());
    line->setQId(int(m_favoriteList.size()));
    m_favoriteList.append(line);
    favouritesChanged();
}

void Controller::addInfoToFavorite(QString ip)
{
    // Only lines of the day are added this way, and the sorted copies are rebuilt right after.
    if (!todayLine(ip))
        return;
    addLineToFavoriteList(ip);
    sortFavoritelist();
}

void Controller::deleteFavoriteListLine(QString ip)
{
    removeFavourite(ip);
    // Reported as success even when the ip was not a favourite.
    emit proxyClientMessage(19, true, QStringLiteral("Unfavorite succeeded"));
}

void Controller::deleteFavoriteListData(QString ip)
{
    removeFavourite(ip);
}

void Controller::removeFavourite(const QString &ip)
{
    if (ProxyServerInfo *line = lineWithIp(m_favoriteList, ip)) {
        m_favoriteList.removeOne(line);
        line->deleteLater();
        favouritesChanged();
    }
}

void Controller::sortFavoritelist()
{
    // Rebuilds the sorted copies without changing the list's own order.
    m_favouriteCopies.rebuild(m_favoriteList);
}

void Controller::deleteSortListFromFavorite()
{
    // Nothing is deleted; only the favourites' sorted copies are marked stale.
    favouritesChanged();
}

void Controller::deleteSortListFromTodayList()
{
    // Nothing is deleted; only the sorted copies of the lines of the day are marked stale.
    todayListChanged();
}
