// Update check and installer download against the local service. Once a download started the client
// sends no further service request, so this runs in its own process.
#include "client_fixture.h"

#include "controller/controller.h"
#include "model/update_info.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

// The bytes the service serves at url, fetched apart from the client.
static QByteArray fetch(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Waits at most ten seconds; whatever arrived by then is returned, so a timeout shows up as a
    // mismatch in the caller's comparison.
    finished.wait(10000);
    const QByteArray bytes = reply->readAll();
    // The reply is deleted here, while the manager that made it still exists.
    delete reply;
    return bytes;
}

// There is no init or cleanup, and the functions depend on their order: check leaves the offered
// update in UpdateInfo for download, and download leaves the client in the updating state that
// noRequestAfterDownload needs.
class TestUpdateService : public QObject
{
    Q_OBJECT
    ClientFixture m_client;
    Controller *c() { return m_client.controller; }

private slots:
    void initTestCase();
    void check_data();
    void check();
    void download_data();
    void download();
    void noRequestAfterDownload();
};

void TestUpdateService::initTestCase()
{
    QVERIFY(m_client.setUp());
}

void TestUpdateService::check_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("outcome");
    // outcome 0 means refused, -1 means no answer in time, and 1 means a newer build; the newer
    // build comes last so its data stays for download.
    QTest::newRow("refused") << QJsonObject { { "path", "/client/conf/check_version" }, { "mode", "error" },
        { "code", 3 }, { "msg", "x" }, { "count", 1 } }
                             << 0;
    QTest::newRow("hangs") << QJsonObject { { "path", "/client/conf/check_version" }, { "mode", "delay" },
        { "ms", 4000 }, { "count", 1 } }
                           << -1;
    QTest::newRow("newer build offered") << QJsonObject() << 1;
}

void TestUpdateService::check()
{
    QFETCH(QJsonObject, fault);
    QFETCH(int, outcome);
    // Reset at the start of each row, since no cleanup resets the service between rows.
    QVERIFY(m_client.service.reset());
    if (!fault.isEmpty())
        QVERIFY(m_client.service.fault(fault));
    QSignalSpy status(c(), &Controller::updateStatus);
    QSignalSpy timeout(c(), &Controller::updateTimeout);
    c()->checkUpdate();
    if (outcome < 0) {
        // The four-second delay outlasts the client's wait, so only updateTimeout may come and
        // never updateStatus.
        QVERIFY(timeout.wait(5000));
        QCOMPARE(status.count(), 0);
        return;
    }
    QVERIFY(status.wait(5000));
    // updateStatus carries true with an empty text only when a newer build is offered.
    QCOMPARE(status.first(), (QList<QVariant> { outcome == 1, QString() }));
    const QJsonObject fields = m_client.service.last("/client/conf/check_version").value("fields").toObject();
    QCOMPARE(fields.value("version").toString(), c()->getVersion());
    QCOMPARE(fields.value("type").toString(), QStringLiteral("install"));
    UpdateInfo *info = UpdateInfo::instance();
    if (outcome == 0) {
        // The refused row runs before anything was offered, so the shared UpdateInfo is still
        // empty.
        QCOMPARE(info->getVersion(), QString());
        return;
    }
    QCOMPARE(info->getVersion(), QStringLiteral("123"));
    QCOMPARE(info->getShowVersion(), QStringLiteral("1.2.3"));
    QVERIFY(!info->getForceUpate());
    // The installer address points at the local service, so the download stays local.
    QVERIFY(info->getDownUrl().startsWith(m_client.service.baseUrl()));
}

void TestUpdateService::download_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("success");
    QTest::newRow("missing file") << "/files/update/absent.zip" << false;
    QTest::newRow("offered installer") << "" << true;
}

void TestUpdateService::download()
{
    QFETCH(QString, address);
    QFETCH(bool, success);
    const QString url
        = address.isEmpty() ? UpdateInfo::instance()->getDownUrl() : m_client.service.baseUrl() + address;
    const QString target = c()->dataFolder() + "/" + c()->getUpdateFileName();

    QSignalSpy progress(c(), &Controller::sendDownloadUpdatePraProgress);
    QSignalSpy done(c(), &Controller::sendDownloadFileSuccess);
    c()->downloadUpdateFile(url);
    // The client counts as updating as soon as a download starts, even one that will fail.
    QVERIFY(c()->getIsUpdate());
    QCOMPARE(done.wait(success ? 10000 : 2000), success);
    QString error;
    if (!success) {
        QVERIFY(!QFile::exists(target));
        // With no downloaded file, starting the installer by name must fail.
        QVERIFY(!c()->runProgrameByName(c()->getUpdateFileName()));
        return;
    }
    QVERIFY(progress.count() > 0);
    const QList<QVariant> lastProgress = progress.last();
    // The last progress pair has received equal to total, and the saved file has that size and the
    // same bytes as a separate fetch.
    QCOMPARE(lastProgress.at(0).toInt(), lastProgress.at(1).toInt());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.size(), lastProgress.at(1).toInt());
    QCOMPARE(bytes, fetch(url));
    // Only the downloaded installer may be started.
    QVERIFY(!c()->runProgrameByName("proxy.json"));
    // Nothing but the installer may be started, neither another file in the data folder nor a path
    // leading out of it.
    QVERIFY(!c()->runProgrameByName("../" + c()->getUpdateFileName()));
}

void TestUpdateService::noRequestAfterDownload()
{
    // Depends on download having run before in this process.
    QVERIFY(c()->getIsUpdate());
    QSignalSpy status(c(), &Controller::updateStatus);
    QSignalSpy timeout(c(), &Controller::updateTimeout);
    QSignalSpy login(c(), &Controller::loginStatus);
    c()->checkUpdate();
    c()->login("demo@kavoli.test", "demo1234");
    // Not even a crash dump leaves while an update is being installed.
    QTemporaryDir dir;
    QFile dump(dir.filePath("crash.dmp"));
    QVERIFY(dump.open(QIODevice::WriteOnly));
    dump.write(QByteArray(512, 'D'));
    dump.close();
    emit c()->isHaveCrashDmpSignal(dump.fileName());
    QTest::qWait(2500); // longer than the shortened watchdog
    QCOMPARE(status.count(), 0);
    QCOMPARE(timeout.count(), 0);
    QCOMPARE(login.count(), 0);
    // An empty path in the last record means the service never recorded such a request.
    QVERIFY(m_client.service.last("/client/user/login").value("path").toString().isEmpty());
    QVERIFY(m_client.service.last("/client/log/crash").value("path").toString().isEmpty());
}

QTEST_MAIN(TestUpdateService)
#include "tst_update_service.moc"
