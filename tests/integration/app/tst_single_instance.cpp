/*
 * Tests how a second copy of the program finds the first one: the socket name built from an
 * application id and a session, a message passed over a local socket, the private per-user folder
 * and its lock file, and starting up despite a leftover socket file, a lock holder that never
 * answers or a lock path that cannot be opened. The test binary is also the sender: run with
 * --send, an id and a message, main builds a QtLocalPeer, prints its socket path and exits with
 * one of the codes below. runSender starts such a child, keeps this process's event loop running
 * while it waits, and returns its exit code. initTestCase points TMPDIR at a temporary folder that
 * each child inherits.
 */
#include "app/qt_local_peer.h"
#include "app/qt_locked_file.h"
#include "platform/platform.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Exit codes of the sending child.
enum { kSent = 0, kFirstCopy = 1, kNotAcknowledged = 2 };

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void socketName_data();
    void socketName();
    void messageReachesRunningCopy_data();
    void messageReachesRunningCopy();
    void socketAndLockArePrivate();
    void leftoverSocketFileIsReplaced();
    void silentRunningCopy();
    void otherApplicationIdIsIndependent();
    void unusableLockFileStillStarts();
    void otherUserGetsOwnCopy();

private:
    // A fresh id for each test, so no two tests share a socket or a lock.
    static QString newId() { return QStringLiteral("TestApp") + QUuid::createUuid().toString(QUuid::Id128); }
    // wrapper is a command put in front of the child, such as a switch of user; output receives
    // what the child prints.
    int runSender(const QString &id, const QString &message, QSignalSpy *received = nullptr,
        const QStringList &wrapper = {}, QString *output = nullptr);
    QTemporaryDir m_tmp;
};

void TestSingleInstance::initTestCase()
{
    // QSignalSpy can only record the finished signal if its ExitStatus argument type is
    // registered.
    qRegisterMetaType<QProcess::ExitStatus>();
    // Children inherit this: every socket and lock of the test lives under its own temporary folder.
    QVERIFY(m_tmp.isValid());
    // World-writable with the sticky bit, so a child running as another user can create its own
    // folder in it.
    chmod(QFile::encodeName(m_tmp.path()).constData(), 01777);
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    // Cleared for this process and its children, which leaves TMPDIR as the place the tests expect
    // sockets under.
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestSingleInstance::socketName_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("session");
    // The rows show the rules: letters of the id are kept, digits are dropped and the result is
    // cut to six characters, and an empty session leaves no trailing dash.
    QTest::addColumn<QString>("expected");
    // Checksums are CRC-16/X.25 of the id, worked out independently.
    QTest::newRow("client id") << "TamselS5Proxy"
                               << "u1000s3"
                               << "qtsingleapp-Tamsel-d101-u1000s3";
    QTest::newRow("letters only, cut at six") << "a1b2c3d4e5f6g7"
                                              << "s"
                                              << "qtsingleapp-abcdef-383e-s";
    QTest::newRow("no session") << "Kv"
                                << ""
                                << "qtsingleapp-Kv-bb38";
}

void TestSingleInstance::socketName()
{
    QFETCH(QString, id);
    QFETCH(QString, session);
    QFETCH(QString, expected);
    QCOMPARE(QtLocalPeer::socketNameFor(id, session), expected);
}

int TestSingleInstance::runSender(const QString &id, const QString &message, QSignalSpy *received,
    const QStringList &wrapper, QString *output)
{
    QProcess child;
    // QOverload picks the two-argument finished overload.
    QSignalSpy finished(&child, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    QStringList args = wrapper;
    args << QCoreApplication::applicationFilePath() << "--send" << id << message;
    // The program is the wrapper's first word, or this test binary when there is no wrapper.
    child.start(args.takeFirst(), args);
    // The running copy answers from this process's event loop, so wait without blocking it.
    if (!finished.wait(15000)) {
        child.kill();
        return -1;
    }
    // The message may be delivered after the child has exited, so the spy gets up to one more
    // second.
    if (received && received->isEmpty())
        received->wait(1000);
    if (output)
        *output = QString::fromLocal8Bit(child.readAllStandardOutput());
    // A crash reports -1, the same as a timeout.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

void TestSingleInstance::messageReachesRunningCopy_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("raise") << "raise_window_noop";
    QTest::newRow("empty") << "";
    QTest::newRow("non-ASCII") << QString::fromUtf8("显示窗口 ✓");
}

void TestSingleInstance::messageReachesRunningCopy()
{
    QFETCH(QString, message);
    const QString id = newId();
    QtLocalPeer running(nullptr, id);
    QVERIFY(!running.isClient());
    // A repeated call must still report the first copy.
    QVERIFY(!running.isClient());
    QSignalSpy received(&running, &QtLocalPeer::messageReceived);
    QCOMPARE(runSender(id, message, &received), int(kSent));
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), message);
}

void TestSingleInstance::socketAndLockArePrivate()
{
    QtLocalPeer running(nullptr, newId());
    QVERIFY(!running.isClient());
    const QString dir = QFileInfo(running.socketPath()).absolutePath();
    // The socket lives in a per-user folder named after the uid under the test's TMPDIR, and that
    // folder grants others no read or search rights and the group no read right.
    QCOMPARE(dir, m_tmp.path() + QStringLiteral("/kavoli-%1").arg(getuid()));
    QCOMPARE(QFileInfo(dir).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup),
        QFile::Permissions());
    // The lock file sits next to the socket with a "-lockfile" suffix, and the socket name ends
    // with the session id.
    QCOMPARE(running.lockFilePath(), running.socketPath() + "-lockfile");
    QVERIFY(running.socketName().endsWith("-" + platform::sessionId()));
    QVERIFY(QFileInfo::exists(running.socketPath()));
}

void TestSingleInstance::leftoverSocketFileIsReplaced()
{
    const QString id = newId();
    QtLocalPeer running(nullptr, id);
    // A copy that crashed leaves its socket file behind.
    QFile leftover(running.socketPath());
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    // The stale file does not make this copy a client, and a sender still reaches it.
    QVERIFY(!running.isClient());
    QSignalSpy received(&running, &QtLocalPeer::messageReceived);
    QCOMPARE(runSender(id, "raise_window_noop", &received), int(kSent));
    QCOMPARE(received.count(), 1);
}

void TestSingleInstance::silentRunningCopy()
{
    const QString id = newId();
    QtLocalPeer probe(nullptr, id);
    // A copy that holds the lock but never answers.
    QtLockedFile lock(probe.lockFilePath());
    QVERIFY(lock.open(QIODevice::ReadWrite));
    QVERIFY(lock.lock(QtLockedFile::WriteLock, false));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runSender(id, "raise_window_noop"), int(kNotAcknowledged));
    // The child's 50 ms retry delay and one-second send limit in main keep this well under ten
    // seconds.
    QVERIFY(clock.elapsed() < 10000);
}

void TestSingleInstance::otherApplicationIdIsIndependent()
{
    QtLocalPeer running(nullptr, newId());
    QVERIFY(!running.isClient());
    // Under another id no lock is held, so the child finds itself to be the first copy.
    QCOMPARE(runSender(newId(), "raise_window_noop"), int(kFirstCopy));
}

void TestSingleInstance::unusableLockFileStillStarts()
{
    const QString id = newId();
    const QString lockPath = QtLocalPeer(nullptr, id).lockFilePath();
    QVERIFY(QFile::remove(lockPath));
    // A folder where the lock file should be makes it impossible to open.
    QVERIFY(QDir().mkpath(lockPath)); // something that cannot be opened as a file
    QtLocalPeer running(nullptr, id);
    // Set up before isClient, which must print this warning and still start as the first copy with
    // its socket in place.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("QtLocalPeer: lock file .* cannot be opened"));
    QVERIFY(!running.isClient());
    QVERIFY(!running.isClient());
    QVERIFY(QFileInfo::exists(running.socketPath()));
}

void TestSingleInstance::otherUserGetsOwnCopy()
{
    // Only root can start the child as another user.
    if (getuid() != 0)
        QSKIP("needs root to run a process as another user");
    const QString id = newId();
    QtLocalPeer running(nullptr, id);
    QVERIFY(!running.isClient());
    QSignalSpy received(&running, &QtLocalPeer::messageReceived);
    const QStringList asNobody = { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };
    QString output;
    // The child, started as uid 65534, reports itself as the first copy and prints a socket path
    // in its own user folder with the session u65534s0; this copy receives nothing.
    QCOMPARE(runSender(id, "raise_window_noop", nullptr, asNobody, &output), int(kFirstCopy));
    QCOMPARE(output.trimmed(), m_tmp.path() + "/kavoli-65534/" + QtLocalPeer::socketNameFor(id, "u65534s0"));
    QCOMPARE(received.count(), 0);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exactly four arguments (program, --send, id, message) select the sender; any other command
    // line runs the tests.
    if (args.size() == 4 && args.at(1) == "--send") {
        QtLocalPeer peer(nullptr, args.at(2));
        // A short retry delay keeps the silent-copy case quick.
        peer.setRetryDelay(50);
        // The path is printed before isClient decides anything, so otherUserGetsOwnCopy can read
        // it even for a first copy.
        printf("%s\n", qPrintable(peer.socketPath()));
        if (!peer.isClient())
            return kFirstCopy;
        // The running copy has one second to acknowledge.
        return peer.sendMessage(args.at(3), 1000) ? kSent : kNotAcknowledged;
    }
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_single_instance.moc"
