/*
 * Exercises QReplyTimeout, a watchdog attached to a QNetworkReply with a delay in milliseconds. A
 * local TCP server that accepts but never answers keeps a request hanging. A data: URL supplies a
 * reply that finishes without any network. A QPointer shows when the watchdog is destroyed.
 */
#include "net/reply_timeout.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>

// The watchdog fires once for a request that hangs, never for one that has ended.
class TestReplyTimeout : public QObject
{
    Q_OBJECT

private slots:
    void hangingReplyTimesOutOnce();
    void finishedReplyNeverTimesOut();
    void watchdogDiesWithItsReply();
};

void TestReplyTimeout::hangingReplyTimesOutOnce()
{
    QTcpServer silent; // accepts, never answers
    // Port 0 lets the system pick a free port, which is read back with serverPort.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QNetworkAccessManager manager;
    QNetworkReply *reply
        = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()))));
    // The watchdog is not deleted here; the last test shows it goes away with its reply.
    auto *watchdog = new QReplyTimeout(reply, 100);
    QSignalSpy fired(watchdog, &QReplyTimeout::timeout);
    QVERIFY(fired.wait(5000));
    // Three more periods pass, which gives a second firing time to show up.
    QTest::qWait(300);
    QCOMPARE(fired.count(), 1);
    // Firing does not abort the request; the reply is still running.
    QVERIFY(reply->isRunning());
    delete reply;
}

void TestReplyTimeout::finishedReplyNeverTimesOut()
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("data:,hello"))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    // Attached only after the reply has finished, with a 10 ms delay that passes many times during
    // the wait.
    auto *watchdog = new QReplyTimeout(reply, 10);
    QSignalSpy fired(watchdog, &QReplyTimeout::timeout);
    QTest::qWait(200);
    QCOMPARE(fired.count(), 0);
    delete reply;
}

void TestReplyTimeout::watchdogDiesWithItsReply()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QNetworkAccessManager manager;
    QNetworkReply *reply
        = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()))));
    QPointer<QReplyTimeout> watchdog = new QReplyTimeout(reply, 50);
    delete reply;
    // QPointer is already null right after the delete, so the watchdog goes at once with its reply
    // and not later.
    QVERIFY(watchdog.isNull());
    QTest::qWait(150); // no timer event reaches a deleted watchdog
}

QTEST_GUILESS_MAIN(TestReplyTimeout)
#include "tst_reply_timeout.moc"
