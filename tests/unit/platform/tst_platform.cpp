/*
 * Tests the platform layer against the running Linux host: screen metrics, kernel architecture,
 * session id, private runtime folder, peer uid over a local socket, file locks, os-release
 * parsing, time zone id, IPv4 addresses, the autostart entry, deploy kinds and the crash handler.
 * main doubles as a helper program: with --crash-child, --record-args or --print-session-id it
 * plays that role instead of running the suite, so tests can start their own binary as a child.
 * The crash test chains two of these roles: the child installs the handler with this binary as
 * report program, then faults, and the handler starts the binary again to record its arguments.
 */
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void screenMetricsMatchTheDisplay();
    void screenMetricsWithoutDisplay();
    void architectureIsTheKernels();
    void sessionIdNamesUserAndSession();
    void privateRuntimeDir();
    void privateRuntimeDirRefusesForeignDirectory();
    void peerUserIdOverLocalSocket();
    void fileLockExcludesOtherProcess();
    void osReleaseValue_data();
    void osReleaseValue();
    void osProductMatchesOsRelease();
    void timeZoneId_data();
    void timeZoneId();
    void ipv4Addresses();
    void startupEntry();
    void deployKinds();
    void crashHandler_data();
    void crashHandler();
};

void TestPlatform::initTestCase()
{
    // Test mode points standard locations at test folders, so these tests do not touch the user's
    // real ones.
    QStandardPaths::setTestModeEnabled(true);
}

void TestPlatform::screenMetricsMatchTheDisplay()
{
    // The logical and the physical sizes are both compared with Qt's primary-screen size.
    const platform::ScreenMetrics metrics = platform::primaryScreenMetrics();
    QVERIFY(metrics.valid());
    const QSize size = QGuiApplication::primaryScreen()->size();
    QCOMPARE(metrics.logicalWidth, size.width());
    QCOMPARE(metrics.logicalHeight, size.height());
    QCOMPARE(metrics.physicalWidth, size.width());
    QCOMPARE(metrics.physicalHeight, size.height());
}

void TestPlatform::screenMetricsWithoutDisplay()
{
    // The call is made once with DISPLAY set to a display number expected to have no server and
    // once with DISPLAY unset; the earlier value is restored before any check, so a failing
    // QVERIFY cannot leave DISPLAY changed.
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":4711");
    const platform::ScreenMetrics unreachable = platform::primaryScreenMetrics();
    qunsetenv("DISPLAY");
    const platform::ScreenMetrics none = platform::primaryScreenMetrics();
    qputenv("DISPLAY", display);
    QVERIFY(!unreachable.valid());
    QVERIFY(!none.valid());
}

void TestPlatform::architectureIsTheKernels()
{
    QProcess uname;
    uname.start(QStringLiteral("uname"), { QStringLiteral("-m") });
    QVERIFY(uname.waitForFinished());
    QCOMPARE(platform::nativeArchitecture(), QString::fromLatin1(uname.readAllStandardOutput().trimmed()));
    // Word size is the pointer width in bits, e.g. 8-byte pointers give 64.
    QCOMPARE(platform::nativeWordSize(), int(sizeof(void *) * 8));
}

void TestPlatform::sessionIdNamesUserAndSession()
{
    const QString id = platform::sessionId();
    // The id must start with u, the numeric uid and s (uid 1000 gives u1000s...), hold only
    // letters, digits and underscores, and be the same on a second call.
    QVERIFY(id.startsWith(QStringLiteral("u%1s").arg(getuid())));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-Za-z_]+$")).match(id).hasMatch());
    QCOMPARE(platform::sessionId(), id);

    // Another user in the same session gets another id.
    if (getuid() != 0)
        QSKIP("needs root to run a process as another user");
    QProcess other;
    // setpriv runs this binary again as uid and gid 65534 with no supplementary groups;
    // --print-session-id makes main print that user's id and exit.
    other.start(QStringLiteral("setpriv"),
        { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
            QCoreApplication::applicationFilePath(), QStringLiteral("--print-session-id") });
    QVERIFY(other.waitForFinished(10000));
    const QString otherId = QString::fromLatin1(other.readAllStandardOutput().trimmed());
    QVERIFY2(otherId.startsWith(QStringLiteral("u65534s")), qPrintable(otherId));
    QVERIFY(otherId != id);
}

void TestPlatform::privateRuntimeDir()
{
    QTemporaryDir tmp;
    // With XDG_RUNTIME_DIR unset, the folder is expected under TMPDIR, named with the uid; its
    // mode must be exactly 0700, and a second call must give the same path and reuse the folder.
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString dir = platform::privateRuntimeDir();
    QCOMPARE(dir, tmp.path() + QStringLiteral("/kavoli-%1").arg(getuid()));
    struct stat st;
    QCOMPARE(stat(QFile::encodeName(dir).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QCOMPARE(platform::privateRuntimeDir(), dir);
    qunsetenv("TMPDIR");
}

void TestPlatform::privateRuntimeDirRefusesForeignDirectory()
{
    QTemporaryDir tmp;
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    // The expected path is first taken by a symbolic link and then by a plain folder with mode
    // 0755; in both cases privateRuntimeDir must return an empty string instead of using it.
    const QString dir = tmp.path() + QStringLiteral("/kavoli-%1").arg(getuid());
    // Someone prepared an open directory, or a link to one, in the shared temporary folder.
    QVERIFY(QDir().mkpath(tmp.path() + "/elsewhere"));
    QVERIFY(QFile::link(tmp.path() + "/elsewhere", dir));
    QCOMPARE(platform::privateRuntimeDir(), QString());
    QVERIFY(QFile::remove(dir));
    QCOMPARE(mkdir(QFile::encodeName(dir).constData(), 0755), 0);
    // chmod follows mkdir because the process umask may have removed bits from the 0755 asked for.
    chmod(QFile::encodeName(dir).constData(), 0755);
    QCOMPARE(platform::privateRuntimeDir(), QString());
    qunsetenv("TMPDIR");
}

void TestPlatform::peerUserIdOverLocalSocket()
{
    QTemporaryDir tmp;
    QLocalServer server;
    QVERIFY(server.listen(tmp.path() + "/peer"));
    QLocalSocket client;
    client.connectToServer(server.fullServerName());
    QVERIFY(server.waitForNewConnection(5000));
    QLocalSocket *accepted = server.nextPendingConnection();
    QVERIFY(accepted);
    // Client and server ends live in this one process, so the peer uid is this process's uid; an
    // invalid descriptor gives -1.
    QCOMPARE(platform::localPeerUserId(accepted->socketDescriptor()), qint64(getuid()));
    QCOMPARE(platform::localPeerUserId(-1), qint64(-1));
}

void TestPlatform::fileLockExcludesOtherProcess()
{
    QTemporaryDir tmp;
    QFile file(tmp.path() + "/lock");
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The last argument false is used so that a held lock makes the call fail at once instead of
    // waiting; the child below depends on that, or it would block.
    QVERIFY(platform::lockFile(file.handle(), platform::FileLock::Write, false));

    // The child opens its own handle on the same file and reports through its exit status, 0 when
    // it got the lock and 1 otherwise; _exit skips the exit handlers copied from the parent.
    auto childCanLock = [&]() {
        const pid_t pid = fork();
        if (pid == 0) {
            QFile again(tmp.path() + "/lock");
            again.open(QIODevice::ReadWrite);
            _exit(platform::lockFile(again.handle(), platform::FileLock::Write, false) ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    QVERIFY(!childCanLock());
    // After the unlock, the same attempt in a new child must succeed.
    QVERIFY(platform::lockFile(file.handle(), platform::FileLock::Unlock, false));
    QVERIFY(childCanLock());
}

void TestPlatform::osReleaseValue_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("expected");
    // The sample mixes double quotes, single quotes, a bare value and an indented line; VERSION is
    // a prefix of VERSION_ID, so a lookup that matched prefixes would wrongly find a value.
    const QByteArray sample = "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n"
                              "PRETTY_NAME='Debian GNU/Linux 12 (bookworm)'\n  HOME_URL=\"x\"\n";
    QTest::newRow("double quoted") << sample << QByteArray("VERSION_ID") << QStringLiteral("12");
    QTest::newRow("single quoted") << sample << QByteArray("PRETTY_NAME")
                                   << QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    QTest::newRow("bare") << sample << QByteArray("ID") << QStringLiteral("debian");
    QTest::newRow("indented") << sample << QByteArray("HOME_URL") << QStringLiteral("x");
    QTest::newRow("prefix is not a key") << sample << QByteArray("VERSION") << QString();
    QTest::newRow("empty") << QByteArray() << QByteArray("ID") << QString();
}

void TestPlatform::osReleaseValue()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, key);
    QFETCH(QString, expected);
    QCOMPARE(platform::osReleaseValue(text, key), expected);
}

void TestPlatform::osProductMatchesOsRelease()
{
    // The real file is parsed with the same osReleaseValue, so this checks only that osProductName
    // and osVersion take PRETTY_NAME and VERSION_ID from it.
    QFile file("/etc/os-release");
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("no /etc/os-release");
    const QByteArray text = file.readAll();
    QCOMPARE(platform::osProductName(), platform::osReleaseValue(text, "PRETTY_NAME"));
    QCOMPARE(platform::osVersion(), platform::osReleaseValue(text, "VERSION_ID"));
}

void TestPlatform::timeZoneId_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QString>("expected");
    // The fallback zone is the part of the /etc/localtime link target after zoneinfo/, e.g.
    // /usr/share/zoneinfo/Europe/Berlin gives Europe/Berlin, or UTC when it is not a link.
    QString system = QFileInfo("/etc/localtime").symLinkTarget().section("zoneinfo/", 1);
    if (system.isEmpty())
        system = QStringLiteral("UTC");
    QTest::newRow("area/city") << QByteArray("Europe/Berlin") << QStringLiteral("Europe/Berlin");
    QTest::newRow("colon form") << QByteArray(":Asia/Tokyo") << QStringLiteral("Asia/Tokyo");
    QTest::newRow("full path") << QByteArray("/usr/share/zoneinfo/America/New_York")
                               << QStringLiteral("America/New_York");
    // An unknown zone, a relative path leaving the zone folder and an unset TZ must all fall back
    // to the system zone.
    QTest::newRow("unknown zone") << QByteArray("Nowhere/Atlantis") << system;
    QTest::newRow("path escape") << QByteArray("../../../etc/passwd") << system;
    QTest::newRow("unset") << QByteArray() << system;
}

void TestPlatform::timeZoneId()
{
    QFETCH(QByteArray, tz);
    QFETCH(QString, expected);
    // TZ is put back before the comparison, so a failed row cannot leak its setting into later
    // rows.
    const QByteArray saved = qgetenv("TZ");
    if (tz.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", tz);
    const QString id = platform::currentTimeZoneId();
    qputenv("TZ", saved);
    QCOMPARE(id, expected);
}

void TestPlatform::ipv4Addresses()
{
    // Loopback must always be listed; the primary address may be empty on a host with no other
    // interface, but when present it must be one of the listed addresses and not a loopback one.
    const QStringList addresses = platform::localIpv4Addresses();
    QVERIFY(addresses.contains(QStringLiteral("127.0.0.1")));
    const QString primary = platform::primaryIpv4Address();
    if (!primary.isEmpty()) {
        QVERIFY2(addresses.contains(primary), qPrintable(primary));
        QVERIFY(!primary.startsWith(QStringLiteral("127.")));
    }
}

void TestPlatform::startupEntry()
{
    QTemporaryDir config;
    // XDG_CONFIG_HOME moves the autostart folder into a temporary directory.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString entry = config.path() + "/autostart/KavoliProxy.desktop";
    QVERIFY(!platform::hasStartupEntry());
    // Removing an entry that does not exist still counts as success.
    QVERIFY(platform::setStartupEntry(false, QString()));

    // The path holds a space, a dollar sign and a percent sign to exercise desktop-entry quoting.
    const QString program = QStringLiteral("/opt/Kavoli Proxy/bin/$Kavoli%Proxy");
    QVERIFY(platform::setStartupEntry(true, program));
    QVERIFY(platform::hasStartupEntry());
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    // In the file the path sits in double quotes, the dollar sign is preceded by two backslash
    // characters, and the percent sign is doubled to %%.
    QVERIFY2(text.contains("\nExec=\"/opt/Kavoli Proxy/bin/\\\\$Kavoli%%Proxy\"\n"), text.constData());
    QVERIFY(text.contains("\nType=Application\n"));

    QVERIFY(platform::setStartupEntry(false, program));
    QVERIFY(!platform::hasStartupEntry());
    QVERIFY(!QFile::exists(entry));
    qunsetenv("XDG_CONFIG_HOME");
}

void TestPlatform::deployKinds()
{
    // Of the four deploy kinds, only the agent program applies on this platform.
    QVERIFY(platform::deployKindApplies(platform::DeployKind::AgentProgram));
    QVERIFY(!platform::deployKindApplies(platform::DeployKind::AgentLibrary));
    QVERIFY(!platform::deployKindApplies(platform::DeployKind::DriverFile));
    QVERIFY(!platform::deployKindApplies(platform::DeployKind::CaptureLibrary));
}

void TestPlatform::crashHandler_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("code");
    // Each row names the fault for the child, the signal it must die from and the code
    // crashErrorCode gives for that signal; the worker-thread and stack-overflow rows check that
    // the handler still reports off the main thread and with the stack used up.
    QTest::newRow("null write") << "segv" << SIGSEGV << "c0000005";
    QTest::newRow("abort") << "abort" << SIGABRT << "c0000409";
    QTest::newRow("divide by zero") << "fpe" << SIGFPE << "c0000094";
    QTest::newRow("trap") << "ill" << SIGILL << "c000001d";
    QTest::newRow("null write on a worker thread") << "thread-segv" << SIGSEGV << "c0000005";
    QTest::newRow("stack overflow") << "overflow" << SIGSEGV << "c0000005";
}

// A child process installs the handler, faults, and names this test program as the report program, which
// records the arguments it was started with.
void TestPlatform::crashHandler()
{
    QFETCH(QString, fault);
    QFETCH(int, signalNumber);
    QFETCH(QString, code);
    // crashErrorCode is checked on its own first; the same code must then reach the report
    // program.
    QCOMPARE(platform::crashErrorCode(signalNumber), code);

    QTemporaryDir tmp;
    const QString dump = tmp.path() + "/crash.dmp";
    const QString record = tmp.path() + "/report-args";
    QProcess child;
    // The child gets the fault name, the dump path and the record path as the arguments after
    // --crash-child.
    child.start(QCoreApplication::applicationFilePath(), { "--crash-child", fault, dump, record });
    QVERIFY(child.waitForFinished(10000));
    // The child must still die from the signal after the handler ran; the test expects QProcess to
    // report a crash exit with the signal number as exit code.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.exitCode(), signalNumber);

    // The report program runs apart from the child and may finish after it, so the test polls for
    // the .done marker, which recordArgs creates only after closing the argument file.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record + ".done"), 10000);
    QFile args(record);
    QVERIFY(args.open(QIODevice::ReadOnly));
    // Expected record: --record-args, then the error code and a lowercase hex address, both
    // appended by the handler after the configured arguments.
    const QStringList words = QString::fromLocal8Bit(args.readAll()).split('\n');
    QCOMPARE(words.size(), 3);
    QCOMPARE(words.at(0), QStringLiteral("--record-args"));
    QCOMPARE(words.at(1), code);
    QVERIFY(QRegularExpression("^[0-9a-f]+$").match(words.at(2)).hasMatch());

    QFile file(dump);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    // The dump is text with a fixed first line and signal, code, address, registers and backtrace
    // sections; its address must match the one given to the report program, and group and others
    // must have no read permission.
    QVERIFY2(text.startsWith("KAVOLI-CRASH 1\n"), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\nsignal: %1\n").arg(signalNumber)));
    QVERIFY(text.contains(QStringLiteral("\ncode: %1\n").arg(code)));
    QVERIFY(text.contains(QStringLiteral("\naddress: 0x%1\n").arg(words.at(2))));
    QVERIFY(text.contains("\nregisters:\n"));
    QVERIFY(text.contains("\nbacktrace:\n"));
    QVERIFY(text.endsWith("end\n"));
    QCOMPARE(QFileInfo(dump).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

// Each frame keeps a live buffer, so the stack runs out long before the depth limit.
static int recurse(int depth)
{
    if (depth > (1 << 30))
        return 0;
    // The addition after the recursive call keeps each frame alive until the call returns, and
    // volatile keeps the buffer writes.
    volatile char frame[1024];
    frame[0] = char(depth);
    return recurse(depth + 1) + frame[0];
}

static int crashChild(const QStringList &args)
{
    // The report program is this binary, started with --record-args and the record path; a failed
    // install returns 3, a normal exit that fails the parent's crash check.
    platform::CrashHandlerSetup setup;
    setup.dumpPath = args.at(3);
    setup.reportProgram = QCoreApplication::applicationFilePath();
    setup.reportArgs = QStringList { QStringLiteral("--record-args"), args.at(4) };
    if (!platform::installCrashHandler(setup))
        return 3;
    const QString fault = args.at(2);
    if (fault == "thread-segv") {
        // The null write happens on a new thread; join is not reached.
        std::thread([] { *static_cast<volatile int *>(nullptr) = 1; }).join();
    } else if (fault == "overflow") {
        recurse(1);
    } else if (fault == "segv")
        *static_cast<volatile int *>(nullptr) = 1;
    else if (fault == "abort")
        abort();
    else if (fault == "fpe") {
        // volatile forces the division to be done at run time.
        volatile int zero = 0;
        volatile int result = 1 / zero;
        (void)result;
        raise(SIGFPE); // targets that do not trap on division
    } else if (fault == "ill")
        __builtin_trap();
    // Reached only when no fault ended the process; 4 is a normal exit that the parent rejects.
    return 4;
}

static int recordArgs(const QStringList &args)
{
    // Arguments are program, --record-args, record path, then whatever the handler appended; the
    // file gets argument 1 and everything from argument 3, one per line, leaving out the path.
    QFile file(args.at(2));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(args.mid(1, 1).join('\n').toLocal8Bit());
    file.write("\n");
    file.write(args.mid(3).join('\n').toLocal8Bit());
    file.close();
    // The marker is created only after the argument file is closed, so the waiting test never
    // reads a partial file.
    QFile done(args.at(2) + ".done");
    return done.open(QIODevice::WriteOnly) ? 0 : 1;
}

int main(int argc, char **argv)
{
    // Helper roles are found from raw argv before any application object exists, since they need
    // only QCoreApplication while the suite needs QGuiApplication for the screen tests.
    if (argc > 1
        && (!strcmp(argv[1], "--crash-child") || !strcmp(argv[1], "--record-args")
            || !strcmp(argv[1], "--print-session-id"))) {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments();
        if (args.at(1) == "--print-session-id") {
            printf("%s\n", qPrintable(platform::sessionId()));
            return 0;
        }
        return args.at(1) == "--crash-child" ? crashChild(args) : recordArgs(args);
    }
    QGuiApplication app(argc, argv);
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform.moc"
