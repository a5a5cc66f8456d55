// The worker's job table: what each job number writes and how it reports, and the job a download's save
// path calls for.
#include "store/encryptor.h"
#include "tests/support/signal_log.h"
#include "worker/download_job.h"
#include "worker/thread.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty expected content.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the job to its end; the signals are recorded as they are emitted on the worker thread.
QStringList runJob(Thread &thread)
{
    // The log is attached before start so no signal from the job's run is missed. The 10-second
    // wait returns early once the job ends, and the list is read after that.
    SignalLog log(&thread);
    thread.start();
    thread.wait(10000);
    return log.emitted();
}

} // namespace

class TestWorkerThread : public QObject
{
    Q_OBJECT

private slots:
    void signalsInDeclaredOrder();
    void writers_data();
    void writers();
    void failedWriteReportsFalseAndKeepsTheOldFile();
    void jobWithoutWorkDoesNothing_data();
    void jobWithoutWorkDoesNothing();
    void programJobsReportTheirOutcome_data();
    void programJobsReportTheirOutcome();
    void taskJobsRunOnTheWorkerAndReportNothing_data();
    void taskJobsRunOnTheWorkerAndReportNothing();
    void jobForSavePath_data();
    void jobForSavePath();
    void quittingStopsRunningTasks();
    void stopAllGivesUpOnATaskThatDoesNotStop();

private:
    QTemporaryDir m_dir;
};

// Receivers connect by these signatures; the order is the class's published one.
void TestWorkerThread::signalsInDeclaredOrder()
{
    // methodOffset skips the methods Thread inherits, so only the signals Thread itself declares
    // are listed, in declaration order.
    const QMetaObject &mo = Thread::staticMetaObject;
    QStringList names;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        if (mo.method(i).methodType() == QMetaMethod::Signal)
            names << QString::fromLatin1(mo.method(i).methodSignature());
    }
    const QStringList expected { "sign_bool_addStartProject(bool,int)",
        "sign_bool_listen_port_success(bool,int)", "sign_bool_send_port_success(bool,int)",
        "sign_bool_speedSuccess(bool)", "sign_bool_addprogramappSuccess()",
        "sign_bool_deleteprogramappSuccess(QString)", "sign_bool_exitprogramappSuccess()",
        "sign_bool_changeDriverModel(bool)", "sign_bool_startWhiteAndBlack(bool,int)",
        "sign_bool_download_arealist(bool,int,QString)", "sign_bool_download_isp(bool,int,QString)",
        "sign_bool_killProgramExe(bool)", "sign_bool_startProgramExe(bool)", "sign_Api_Forward(QJsonObject)",
        "sign_country_flag(bool,int,QString)", "sign_icon1_hover(bool,int,QString)" };
    QCOMPARE(names, expected);
}

// Each row ties a job number to whether its file is stored scrambled and to the one signal it
// reports with. Jobs 7, 8, 9 and 12 all report through sign_bool_download_isp rather than a signal
// of their own.
void TestWorkerThread::writers_data()
{
    QTest::addColumn<int>("job");
    QTest::addColumn<bool>("scrambled");
    QTest::addColumn<QString>("report");
    QTest::newRow("3 area file") << 3 << true << "sign_bool_download_arealist";
    QTest::newRow("4 ISP file") << 4 << true << "sign_bool_download_isp";
    QTest::newRow("7 time-zone file") << 7 << true << "sign_bool_download_isp";
    QTest::newRow("8 postal file") << 8 << true << "sign_bool_download_isp";
    QTest::newRow("9 language file or icon") << 9 << false << "sign_bool_download_isp";
    QTest::newRow("12") << 12 << false << "sign_bool_download_isp";
    QTest::newRow("13 flag picture") << 13 << false << "sign_country_flag";
}

void TestWorkerThread::writers()
{
    QFETCH(int, job);
    QFETCH(bool, scrambled);
    QFETCH(QString, report);
    const QByteArray data = R"([{"code":"US","states":[]}])";
    // The target lies in folders that do not exist yet, so a job passes only if it creates the
    // missing parents itself.
    const QString path = m_dir.filePath(QStringLiteral("job%1/new/file.json").arg(job));
    QVERIFY(Thread::hasJob(job));

    Thread thread(job, data, path);
    QSignalSpy arealist(&thread, &Thread::sign_bool_download_arealist);
    QSignalSpy isp(&thread, &Thread::sign_bool_download_isp);
    QSignalSpy flag(&thread, &Thread::sign_country_flag);
    // Exactly one signal is expected. The spy picked below is the one the row names, and its
    // arguments must be success, the job number and the path.
    QCOMPARE(runJob(thread), QStringList { report });
    QSignalSpy &spy = report == QLatin1String("sign_country_flag") ? flag
        : report == QLatin1String("sign_bool_download_isp")        ? isp
                                                                   : arealist;
    QCOMPARE(spy.first(), QVariantList({ true, job, path }));

    const QByteArray written = readBytes(path);
    // A scrambled file must differ from the input and must unscramble, with the default-keyed
    // Encryptor, back to exactly the input bytes.
    if (scrambled) {
        QVERIFY(written != data);
        QCOMPARE(Encryptor().decrypt(written), data);
    } else {
        QCOMPARE(written, data);
    }
}

// Job 4 must emit once, report false together with its job number and path, and leave the folder
// and its content in place.
void TestWorkerThread::failedWriteReportsFalseAndKeepsTheOldFile()
{
    // A folder stands where the file should go: the write cannot replace it.
    const QString path = m_dir.filePath("occupied");
    QVERIFY(QDir().mkpath(path + "/inside"));
    Thread thread(4, "{}", path);
    QSignalSpy isp(&thread, &Thread::sign_bool_download_isp);
    runJob(thread);
    QCOMPARE(isp.count(), 1);
    QCOMPARE(isp.first(), QVariantList({ false, 4, path }));
    QVERIFY(QFileInfo(path + "/inside").isDir());
}

void TestWorkerThread::jobWithoutWorkDoesNothing_data()
{
    QTest::addColumn<int>("job");
    // Numbers below the table, between and above its jobs, and a negative one are all expected to
    // have no job.
    QTest::newRow("0") << 0;
    QTest::newRow("1") << 1;
    QTest::newRow("14") << 14;
    QTest::newRow("17") << 17;
    QTest::newRow("-3") << -3;
}

void TestWorkerThread::jobWithoutWorkDoesNothing()
{
    QFETCH(int, job);
    const QString path = m_dir.filePath(QStringLiteral("nothing%1.json").arg(job));
    Thread thread(job, "[]", path);
    bool ran = false;
    // The task is set to check that a job number without work does not fall back to running it.
    thread.setTask([&ran]() { ran = true; });
    QVERIFY(!Thread::hasJob(job));
    // The thread must end with no signal, no file written and the task never called.
    QCOMPARE(runJob(thread), QStringList());
    QVERIFY(thread.isFinished());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!ran);
}

void TestWorkerThread::programJobsReportTheirOutcome_data()
{
    QTest::addColumn<int>("job");
    QTest::addColumn<bool>("outcome");
    QTest::addColumn<QString>("signal");
    // The task's return value is what the job reports. Job 5 sends it through
    // sign_bool_killProgramExe and job 6 through sign_bool_startProgramExe.
    QTest::newRow("5 ended") << 5 << true << "sign_bool_killProgramExe";
    QTest::newRow("6 not started") << 6 << false << "sign_bool_startProgramExe";
}

void TestWorkerThread::programJobsReportTheirOutcome()
{
    QFETCH(int, job);
    QFETCH(bool, outcome);
    QFETCH(QString, signal);
    Thread thread(job);
    std::atomic<bool> onWorker { false };
    thread.setCheckedTask([&]() {
        // Records whether the task runs on the worker thread rather than the test's thread. It is
        // atomic because it is written there and read here.
        onWorker = QThread::currentThread() == &thread;
        return outcome;
    });
    SignalLog log(&thread);
    thread.start();
    QVERIFY(thread.wait(10000));
    QCOMPARE(log.emitted(), QStringList { signal });
    // The first argument of the job's one signal must carry the task's outcome unchanged.
    QCOMPARE(log.spy(signal)->at(0).at(0).toBool(), outcome);
    QVERIFY(onWorker);
}

void TestWorkerThread::taskJobsRunOnTheWorkerAndReportNothing_data()
{
    QTest::addColumn<int>("job");
    QTest::newRow("15 flag pictures") << 15;
    QTest::newRow("16 side-bar icons") << 16;
}

void TestWorkerThread::taskJobsRunOnTheWorkerAndReportNothing()
{
    QFETCH(int, job);
    Thread thread(job);
    std::atomic<QThread *> ranOn { nullptr };
    thread.setTask([&ranOn]() { ranOn = QThread::currentThread(); });
    QCOMPARE(runJob(thread), QStringList());
    // For jobs 15 and 16 the task must run on the Thread object's own thread, and these jobs emit
    // nothing.
    QCOMPARE(ranOn.load(), static_cast<QThread *>(&thread));
    QVERIFY(ranOn.load() != QThread::currentThread());
}

void TestWorkerThread::jobForSavePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("job");
    // Save paths are mapped relative to the data folder passed as the second argument. The four
    // static lists, anything under language or icon, and anything under countryFlag each get a
    // job. The same icon path under another folder, and areaList.json, map to 0, meaning no job.
    const QString data = QStringLiteral("/home/u/Documents/KavoliS5Proxy");
    QTest::newRow("area target") << data + "/staticArealist.json" << 3;
    QTest::newRow("ISP target") << data + "/staticIsp.json" << 4;
    QTest::newRow("time-zone target") << data + "/statictime_zone.json" << 7;
    QTest::newRow("postal target") << data + "/staticPostal.json" << 8;
    QTest::newRow("language file") << data + "/language/en.json" << 9;
    QTest::newRow("icon") << data + "/icon/a.png" << 9;
    QTest::newRow("flag picture") << data + "/countryFlag/us.png" << 13;
    QTest::newRow("icon folder of another data folder") << "/elsewhere/icon/a.png" << 0;
    QTest::newRow("the area file itself") << data + "/areaList.json" << 0;
}

void TestWorkerThread::jobForSavePath()
{
    QFETCH(QString, path);
    QFETCH(int, job);
    QCOMPARE(downloadJobForPath(path, QStringLiteral("/home/u/Documents/KavoliS5Proxy")), job);
}

// A job left running while the process takes Qt down crashes it: quitting asks the jobs to stop and waits.
void TestWorkerThread::quittingStopsRunningTasks()
{
    Thread thread(15);
    std::atomic<bool> started { false };
    // The task loops until interruption is requested, so it ends only if the quit path asks it to.
    thread.setTask([&started]() {
        started = true;
        while (!QThread::currentThread()->isInterruptionRequested())
            QThread::msleep(5);
    });
    thread.start();
    QTRY_VERIFY(started.load());
    // aboutToQuit is invoked directly on this thread. The worker must be finished by the time the
    // call returns, so quit handling has to both request interruption and wait.
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    QVERIFY(thread.isFinished());
}

void TestWorkerThread::stopAllGivesUpOnATaskThatDoesNotStop()
{
    Thread thread(16);
    std::atomic<bool> release { false };
    // This task ignores interruption and stops only once release is set.
    thread.setTask([&release]() {
        while (!release)
            QThread::msleep(5);
    });
    thread.start();
    // With 100 ms to wait, stopAll gives up and reports false, and the thread is left running
    // rather than ended by force.
    QVERIFY(!Thread::stopAll(100));
    QVERIFY(thread.isRunning());
    release = true;
    QVERIFY(thread.wait(5000));
    // Once no job is running, stopAll reports true.
    QVERIFY(Thread::stopAll(100));
}

QTEST_GUILESS_MAIN(TestWorkerThread)
#include "tst_thread.moc"
