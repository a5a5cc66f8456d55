// The program-proxy lists: the stored file, the names texts and their checks, the program port and the
// agent's launch arguments.
#include "controller/controller.h"
#include "model/agent_launch.h"
#include "model/program_info.h"
#include "model/program_lists.h"
#include "store/deployment.h"
#include "store/encryptor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Runs against the shared Controller singleton, so state left by one test remains for the next;
// the later tests read counts before changing them instead of assuming empty lists.
class TestProgramLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void domainCheck_data();
    void domainCheck();
    void programPort_data();
    void programPort();
    void storedListRoundTrip();
    void storedListDropsGonePrograms();
    void emptyStoredListGivesPlaceholder();
    void unreadableFileKeepsLists();
    void refusedAndDuplicatePrograms();
    void blackDomainsRefuseDuplicates();
    void removingNames();
    void launchArguments();

private:
    Controller *c() { return Controller::getInstance(); }
    // The stored list file lives in the controller's data folder, which initTestCase confirms is
    // inside the temporary home.
    QString programFile() const { return c_dataFolder + "/ProgramList.json"; }
    QString copyProgram(const QString &name);

    // Temporary home holding the data folder and the program copies for the whole run.
    QTemporaryDir m_home;
    QString c_dataFolder;
};

void TestProgramLists::initTestCase()
{
    // HOME is set before the controller is first asked for its data folder, so that folder lands
    // inside the temporary home.
    qputenv("HOME", m_home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    c_dataFolder = c()->dataFolder();
    QVERIFY(c_dataFolder.startsWith(m_home.path()));
}

QString TestProgramLists::copyProgram(const QString &name)
{
    // QFile::copy does not overwrite, so an earlier copy is removed first; an empty string means
    // the copy failed.
    const QString path = m_home.filePath(name);
    QFile::remove(path);
    return QFile::copy("/bin/true", path) ? path : QString();
}

void TestProgramLists::domainCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Rows mark the rules the check must enforce: at least two labels, no leading hyphen, labels
    // up to 63 characters, no space and no trailing dot.
    QTest::newRow("two labels of three") << "a.b" << true;
    QTest::newRow("usual") << "www.example.com" << true;
    QTest::newRow("single label") << "localhost" << false;
    QTest::newRow("leading hyphen") << "-a.example" << false;
    QTest::newRow("63-char label") << QString(63, 'a') + ".com" << true;
    QTest::newRow("64-char label") << QString(64, 'a') + ".com" << false;
    // Four 60-character labels with their dots make 244 characters, plus 12 gives 256, which must
    // be refused.
    QTest::newRow("256 chars") << (QString(60, 'a') + ".").repeated(4) + QString(12, 'b') << false;
    QTest::newRow("space") << "a b.com" << false;
    QTest::newRow("trailing dot") << "example.com." << false;
}

void TestProgramLists::domainCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(c()->checkUrlIsUsefull(text), valid);
}

void TestProgramLists::programPort_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    // Starting at 65500 the port must lie in [65460, 65480), below the start; starting at 20000 it
    // must lie in [20020, 20040), above it.
    QTest::newRow("below the table near the top") << 65500 << 10 << 65460 << 65480;
    QTest::newRow("above the table") << 20000 << 10 << 20020 << 20040;
}

void TestProgramLists::programPort()
{
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(int, lower);
    QFETCH(int, upper);
    // The random values include 0 and the largest quint32, and each must map into the range.
    for (quint32 r : { 0u, 7u, 19u, 123456u, 4294967295u }) {
        const int port = program_lists::chooseProgramPort(start, count, r, {});
        QVERIFY2(port >= lower && port < upper, qPrintable(QString::number(port)));
        // A taken port moves one step away from the table.
        const int moved = program_lists::chooseProgramPort(start, count, r, { port });
        QCOMPARE(moved, start > 60000 ? port - 1 : port + 1);
    }
    // With a count of zero the start port comes back whatever the random value.
    QCOMPARE(program_lists::chooseProgramPort(start, 0, 5, {}), start);
}

void TestProgramLists::storedListRoundTrip()
{
    const QString tool = copyProgram("mytool");
    QFile::remove(programFile());
    // With no stored file, reading succeeds and leaves only the placeholder entry, whose name
    // starts the names text.
    c()->init_start_exe();
    QVERIFY(c()->read_program_info());
    QCOMPARE(c()->getStart_Exe_name(), QString("Click to add program"));
    // Adding a program by file URL appends its file name to the names text after a comma.
    c()->getUser_Exe_Ico(QUrl::fromLocalFile(tool).toString(), 1);
    // Kind 2 is the black list, as the blackDomain key in the saved file shows.
    QVERIFY(c()->addDomain(2, "blocked.example"));
    QCOMPARE(c()->getStart_Exe_name(), QString("Click to add program,mytool"));
    // Marks the added entry used so the round trip can show the flag survives.
    qobject_cast<ProgramInfo *>(c()->getProgramAppInfo().at(1))->setUsed(true);
    QVERIFY(c()->save_program_info());

    QFile file(programFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    // The file keeps both entries, the added one with id 1 and its canonical path; no white domain
    // was added, so no whiteDomain key is written.
    QCOMPARE(root.value("program").toArray().size(), 2);
    const QJsonObject stored = root.value("program").toArray().at(1).toObject();
    QCOMPARE(stored.value("exe_name").toString(), QString("mytool"));
    QCOMPARE(stored.value("exe_path").toString(), QFileInfo(tool).canonicalFilePath());
    QCOMPARE(stored.value("id").toInt(), 1);
    QCOMPARE(root.value("blackDomain").toArray().at(0).toObject().value("domain").toString(),
        QString("blocked.example"));
    QVERIFY(!root.contains("whiteDomain"));

    // Clearing the names first shows that reading rebuilds them from the file; this read emits
    // readProgramInfoStatus once.
    c()->setStart_Exe_name(QString());
    QSignalSpy status(c(), &Controller::readProgramInfoStatus);
    QVERIFY(c()->read_program_info());
    QCOMPARE(status.count(), 1);
    QCOMPARE(c()->getStart_Exe_name(), QString("Click to add program,mytool"));
    const auto *entry = qobject_cast<ProgramInfo *>(c()->getProgramAppInfo().at(1));
    QVERIFY(entry->used());
    // The icon path is expected in the data folder's icon folder, named after the program.
    QCOMPARE(entry->iconPath(), c_dataFolder + "/icon/mytool.png");
    QCOMPARE(c()->getBlackDomainInfo().size(), 1);
    QCOMPARE(
        QFileInfo(programFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void TestProgramLists::storedListDropsGonePrograms()
{
    const QString kept = copyProgram("kept");
    // The middle entry points at a file that does not exist, so it must be dropped from both the
    // entries and the names text.
    const QJsonArray programs { QJsonObject { { "id", 0 }, { "exe_name", "Click to add program" } },
        QJsonObject { { "id", 1 }, { "exe_name", "gone" }, { "exe_path", m_home.filePath("gone") } },
        QJsonObject { { "id", 2 }, { "exe_name", "kept" }, { "exe_path", kept }, { "isused", 1 } } };
    QString names;
    const QList<QObject *> entries = program_lists::programEntries(programs, names);
    QCOMPARE(names, QString("Click to add program,kept"));
    QCOMPARE(entries.size(), 2);
    QVERIFY(qobject_cast<ProgramInfo *>(entries.at(1))->used()); // a non-zero number counts as true
    qDeleteAll(entries);
}

void TestProgramLists::emptyStoredListGivesPlaceholder()
{
    QString names;
    // An empty array still yields the placeholder entry, not marked used.
    const QList<QObject *> entries = program_lists::programEntries({}, names);
    QCOMPARE(names, QString("Click to add program"));
    QCOMPARE(entries.size(), 1);
    QVERIFY(!qobject_cast<ProgramInfo *>(entries.at(0))->used());
    qDeleteAll(entries);
}

void TestProgramLists::unreadableFileKeepsLists()
{
    QFile::remove(programFile());
    QVERIFY(c()->addDomain(2, "kept.example"));
    // The file is removed after adding too, so the read below finds no file; a failed read must
    // leave the in-memory lists as they were.
    QFile::remove(programFile());
    const int before = c()->getBlackDomainInfo().size();
    QVERIFY(!c()->read_program_info());
    QCOMPARE(c()->getBlackDomainInfo().size(), before);

    QFile file(programFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Valid JSON that is not an object reads as success and empties both lists.
    file.write("[1,2]");
    file.close();
    QVERIFY(c()->read_program_info()); // not an object: empty lists, still a success
    QVERIFY(c()->getBlackDomainInfo().isEmpty());
    QVERIFY(c()->getProgramAppInfo().isEmpty());
}

void TestProgramLists::refusedAndDuplicatePrograms()
{
    QFile::remove(programFile());
    c()->init_start_exe();
    c()->setStart_Exe_name("Click to add program");
    QSignalSpy refused(c(), &Controller::qml_ProgramAppNotSupport);
    // Both names are refused, each raising qml_ProgramAppNotSupport, and neither is added.
    c()->getUser_Exe_Ico(QUrl::fromLocalFile(copyProgram("KavoliDivert")).toString(), 1);
    c()->getUser_Exe_Ico(QUrl::fromLocalFile(copyProgram("WeChatApp")).toString(), 1);
    QCOMPARE(refused.count(), 2);
    const QString tool = QUrl::fromLocalFile(copyProgram("dupe")).toString();
    // Adding the same file twice keeps one entry, so the size is the placeholder plus one.
    c()->getUser_Exe_Ico(tool, 1);
    c()->getUser_Exe_Ico(tool, 1);
    QCOMPARE(c()->getStart_Exe_name(), QString("Click to add program,dupe"));
    QCOMPARE(c()->start_exe_size(), 2);
    c()->getUser_Exe_Ico(QUrl::fromLocalFile(m_home.filePath("missing")).toString(), 1); // nothing to add
    QCOMPARE(c()->start_exe_size(), 2);
    // Deleting by name removes the program from the names text and the entry list, leaving the
    // placeholder.
    c()->del_process_exe("dupe", 1);
    QCOMPARE(c()->getStart_Exe_name(), QString("Click to add program"));
    QCOMPARE(c()->getProgramAppInfo().size(), 1);
    // A list name that is not known gives size 0.
    QCOMPARE(c()->getDomainListSize("anything"), 0);
}

void TestProgramLists::blackDomainsRefuseDuplicates()
{
    // Kind 1, the white list, takes the same domain twice; kind 2, the black list, refuses a
    // repeat by returning false and emitting qml_domainExist once.
    QSignalSpy exists(c(), &Controller::qml_domainExist);
    const int white = c()->getDomainListSize("domain_w");
    QVERIFY(c()->addDomain(1, "twice.example"));
    QVERIFY(c()->addDomain(1, "twice.example"));
    QCOMPARE(c()->getDomainListSize("domain_w"), white + 2);
    const int black = c()->getDomainListSize("domain_b");
    QVERIFY(c()->addDomain(2, "once.example"));
    QVERIFY(!c()->addDomain(2, "once.example"));
    QCOMPARE(exists.count(), 1);
    QCOMPARE(c()->getDomainListSize("domain_b"), black + 1);
    c()->delDomain(2, "once.example");
    QCOMPARE(c()->getDomainListSize("domain_b"), black);
    QVERIFY(c()->addDomain(2, "once.example")); // gone from the names too
}

void TestProgramLists::removingNames()
{
    using namespace program_lists;
    // removeName drops every comma-separated item equal to the name and never part of one, so ab
    // stays; hasName likewise matches whole items only.
    QCOMPARE(removeName("a", "a"), QString());
    QCOMPARE(removeName("a,b,a", "a"), QString("b"));
    QCOMPARE(removeName("ab", "a"), QString("ab"));
    // Empty parts from leading, doubled or trailing commas are removed.
    QCOMPARE(removeEmptyParts(",a,,b,"), QString("a,b"));
    QVERIFY(hasName("x,once.example", "once.example"));
    QVERIFY(!hasName("once.example.org", "once.example"));
}

void TestProgramLists::launchArguments()
{
    AgentLaunchValues values;
    values.localIp = "192.168.1.5";
    values.programPort = 23456;
    values.driverServerPort = "40000";
    values.runningAgentPid = 77;
    values.ownPrograms = "KavoliDivert,KavoliProxy";
    values.isProgramBlackWhite = "true";
    // The deployment token scrambles the arguments, and an Encryptor built from it lets the test
    // read them back.
    const QByteArray token = Deployment::instance().agentToken();
    const QStringList arguments = agent_launch::arguments(values, token);
    QCOMPARE(arguments.size(), 18);
    const Encryptor decoder(token);
    // plain takes a 1-based position and returns a marker text when the value does not decrypt
    // intact.
    auto plain = [&](int position) {
        bool intact = false;
        const QByteArray text = decoder.decrypt(arguments.at(position - 1).toLatin1(), &intact);
        return intact ? QString::fromUtf8(text) : QString("<not scrambled>");
    };
    // Positions 4, 7, 10 and 12 hold the scrambled address and port, driver port, agent pid and
    // own program names; positions 1, 8, 13, 14, 16 and 17 are plain text.
    QCOMPARE(arguments.at(0), QString("SOCK5"));
    QCOMPARE(plain(4), QString("192.168.1.5:23456"));
    QCOMPARE(plain(7), QString("40000"));
    QCOMPARE(arguments.at(7), QString("10086"));
    QCOMPARE(plain(10), QString("77"));
    QCOMPARE(plain(12), QString("KavoliDivert,KavoliProxy"));
    QCOMPARE(arguments.mid(12, 2), (QStringList { "true", "true" }));
    QCOMPARE(arguments.mid(15, 2), (QStringList { "true", "false" }));
    // Positions 6, 15 and 18 are scrambled empty values.
    for (int position : { 6, 15, 18 })
        QCOMPARE(plain(position), QString());
    // No argument may contain a double quote, and the address and driver port must never appear
    // unscrambled.
    for (const QString &argument : arguments) {
        QVERIFY(!argument.contains('"'));
        QVERIFY(!argument.contains("192.168") && !argument.contains("40000"));
    }
    values.driverServerPort.clear(); // channel not bound: still 18, the seventh scrambled empty
    // A pid of 0 also becomes a scrambled empty value at position 10.
    values.runningAgentPid = 0;
    const QStringList unbound = agent_launch::arguments(values, token);
    QCOMPARE(unbound.size(), 18);
    QCOMPARE(decoder.decrypt(unbound.at(6).toLatin1()), QByteArray());
    QCOMPARE(decoder.decrypt(unbound.at(9).toLatin1()), QByteArray());
}

QTEST_MAIN(TestProgramLists)
#include "tst_program_lists.moc"
