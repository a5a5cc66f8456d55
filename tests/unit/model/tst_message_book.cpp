// Message centre bookkeeping and the pop-up answers.
#include "model/message_book.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test fixture; each *_data slot feeds rows to the slot of the same name without the suffix.
class TestMessageBook : public QObject
{
    Q_OBJECT
private slots:
    void parsesMessages();
    void readRequest_data();
    void readRequest();
    void selection();
    void popup_data();
    void popup();
};

// Fields may arrive as JSON numbers or as strings: id "9" and is_read "1" in the second object
// must parse to 9 and read, even though its text fields are absent.
void TestMessageBook::parsesMessages()
{
    const QJsonArray data = QJsonDocument::fromJson(R"([
        {"id":7,"is_read":0,"title":"T","brief":"B","create_time":"2026-12-01","content":"C"},
        {"id":"9","is_read":"1"}])")
                                .array();
    // Both objects must produce a record, so missing title, brief, time or content do not cause a
    // message to be dropped.
    const QVector<MessageRecord> messages = parseMessages(data);
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].id, 7);
    QVERIFY(!messages[0].read);
    QCOMPARE(messages[0].title, QStringLiteral("T"));
    QCOMPARE(messages[0].brief, QStringLiteral("B"));
    QCOMPARE(messages[0].createTime, QStringLiteral("2026-12-01"));
    QCOMPARE(messages[0].content, QStringLiteral("C"));
    QCOMPARE(messages[1].id, 9);
    QVERIFY(messages[1].read);
}

// The reported column lists the ids expected in request.reported; it can differ from the value
// sent, as the selection row shows.
void TestMessageBook::readRequest_data()
{
    QTest::addColumn<QString>("wsId");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("reported");
    // An empty wsId means every received message: value joins the ids with a trailing comma, and
    // reported lists both 7 and 9 whatever their read state.
    QTest::newRow("all") << ""
                         << "ids"
                         << "7,9," << QStringList { "7", "9" };
    // With several ids, value echoes wsId as given, while reported holds only the current
    // selection ("9").
    QTest::newRow("selection") << "9,7"
                               << "ids"
                               << "9,7" << QStringList { "9" };
    // A single id switches the field name from ids to id.
    QTest::newRow("one") << "7"
                         << "id"
                         << "7" << QStringList { "7" };
}

void TestMessageBook::readRequest()
{
    QFETCH(QString, wsId);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QStringList, reported);
    MessageBook book;
    // Message 7 arrives unread and 9 read; the empty brace groups leave the four text fields
    // empty.
    book.noteReceived({ { 7, false, {}, {}, {}, {} }, { 9, true, {}, {}, {}, {} } });
    book.select("9");
    // Selecting 9 before each row lets the selection row show that reported follows the selection,
    // not the ids in wsId.
    const MessageBook::ReadRequest request = book.readRequest(wsId);
    QCOMPARE(request.field, field);
    QCOMPARE(request.value, value);
    QCOMPARE(request.reported, reported);
}

// Ids are selected as strings but queried with isSelected as integers.
void TestMessageBook::selection()
{
    MessageBook book;
    QVERIFY(book.selectionEmpty());
    book.select("3");
    book.select("5");
    book.select("8");
    // Selected ids are joined by commas in the order they were selected, with no trailing comma.
    QCOMPARE(book.selectionText(), QStringLiteral("3,5,8"));
    book.deselect("5");
    QCOMPARE(book.selectionSize(), 2);
    QVERIFY(book.isSelected(8));
    QVERIFY(!book.isSelected(5));
    book.clearSelection();
    QVERIFY(book.selectionEmpty());
    // Once cleared, the text is a null QString rather than a separator or a stale id.
    QCOMPARE(book.selectionText(), QString());
}

// Columns: the place name, the main image address, whether that image is already on disk, whether
// the fake download succeeds, the expected PopupShow kind, whether the image is shown from the
// local file, and the expected number of download calls.
void TestMessageBook::popup_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("img");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("downloadWorks");
    // The kind is stored as an int so the PopupShow enum can go through the test data and be
    // compared with QCOMPARE.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("shownFromDisk");
    QTest::addColumn<int>("downloads");
    const QString kImg = "https://res.example/p/big.png";
    // For index, the count is one call more when the main image must be fetched: 2 when new, 1
    // when cached.
    QTest::newRow("index, new image")
        << "index" << kImg << false << true << int(PopupShow::MainScreen) << true << 2;
    QTest::newRow("index, cached") << "index" << kImg << true << true << int(PopupShow::MainScreen) << true
                                   << 1;
    // A failed download still shows the main-screen pop-up, but with the image's remote address,
    // because no file reached the disk.
    QTest::newRow("index, download fails")
        << "index" << kImg << false << false << int(PopupShow::MainScreen) << false << 2;
    QTest::newRow("lower right, new")
        << "lower_right" << kImg << false << true << int(PopupShow::LowerRight) << true << 1;
    // For lower_right, an image already on disk means the pop-up was shown before, so nothing is
    // shown and nothing is downloaded.
    QTest::newRow("lower right, already shown")
        << "lower_right" << kImg << true << true << int(PopupShow::None) << false << 0;
    QTest::newRow("other place") << "sidebar" << kImg << false << true << int(PopupShow::None) << false << 0;
    // An address without a file name cannot be cached: the pop-up shows it from the service.
    QTest::newRow("index, no file name")
        << "index"
        << "https://res.example/p/" << false << true << int(PopupShow::MainScreen) << false << 1;
    // An empty image address still gives a main-screen pop-up, with one download call and nothing
    // shown from disk.
    QTest::newRow("index, no image") << "index"
                                     << "" << false << true << int(PopupShow::MainScreen) << false << 1;
    // In the lower right, a missing file name means no download at all, and the remote address is
    // shown.
    QTest::newRow("lower right, no file name")
        << "lower_right"
        << "https://res.example/p/" << false << true << int(PopupShow::LowerRight) << false << 0;
}

void TestMessageBook::popup()
{
    QFETCH(QString, place);
    QFETCH(QString, img);
    QFETCH(bool, cached);
    QFETCH(bool, downloadWorks);
    QFETCH(int, kind);
    QFETCH(bool, shownFromDisk);
    QFETCH(int, downloads);

    // The temporary folder is removed when the test ends; a cached row pre-writes the image under
    // the name the pop-up is expected to use on disk.
    QTemporaryDir dir;
    const QString folder = dir.filePath("icon");
    const QString imgPath = folder + "/big.png";
    if (cached) {
        QVERIFY(QDir().mkpath(folder));
        QFile file(imgPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
    }
    int calls = 0;
    // Counts calls and writes the target file only when downloadWorks is set, so a failed download
    // leaves nothing on disk.
    auto download = [&](const QString &, const QString &path) {
        ++calls;
        QFile file(path);
        if (downloadWorks && file.open(QIODevice::WriteOnly))
            file.write("png");
    };
    // left_img and jump_url are present in every row, so each kind's use of them is checked
    // against the same input.
    const QJsonObject data { { "img", img }, { "left_img", "https://res.example/p/left.png" },
        { "jump_url", "https://go.example" } };
    const PopupShow show = planPopup(place, data, folder, download);
    QCOMPARE(int(show.kind), kind);
    QCOMPARE(calls, downloads);
    // A None result carries nothing more to check, so the remaining fields are compared only for
    // shown pop-ups.
    if (show.kind == PopupShow::None)
        return;
    QCOMPARE(show.jumpUrl, QStringLiteral("https://go.example"));
    // The image is either the local path, when the file exists after planning, or the original
    // address otherwise.
    QCOMPARE(show.img, shownFromDisk ? imgPath : img);
    // The lower-right pop-up is expected to leave left empty even though left_img was supplied.
    if (show.kind == PopupShow::LowerRight)
        QCOMPARE(show.left, QString());
}

QTEST_GUILESS_MAIN(TestMessageBook)
#include "tst_message_book.moc"
