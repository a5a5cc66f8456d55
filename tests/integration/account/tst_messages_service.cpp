// Pop-ups, banners, gift codes, the message centre, service logs and the crash upload against the
// local service.
#include "client_fixture.h"

#include "controller/controller.h"
#include "model/msg_center_info.h"
#include "store/encryptor.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

// One fixture serves every test function: initTestCase starts it once, init signs in before each
// function and cleanup resets the service after it, so each function runs in a session of its own.
class TestMessagesService : public QObject
{
    Q_OBJECT
    ClientFixture m_client;
    // Shortcut to the fixture's controller, which every test drives.
    Controller *c() { return m_client.controller; }
    QJsonObject lastFields(const QString &path)
    {
        // The "fields" object of the last request the service recorded at path; if nothing sits
        // under "fields", toObject gives an empty object, so such checks fail by comparison and do
        // not crash.
        return m_client.service.last(path).value("fields").toObject();
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mainScreenPopup();
    void lowerRightPopupShownOnce();
    void popupWithoutImageFileIsShown_data();
    void popupWithoutImageFileIsShown();
    void banner_data();
    void banner();
    void giftCode_data();
    void giftCode();
    void messageCentre();
    void readAndDelete();
    void logsSendTheirFields_data();
    void logsSendTheirFields();
    void feedback_data();
    void feedback();
    void crashUpload();
    void scrambledReplyDecodes();
};

void TestMessagesService::initTestCase()
{
    // A failed initTestCase makes QtTest skip every test function, so nothing runs against a
    // service that did not start.
    QVERIFY(m_client.setUp());
}

// The service forgets its sessions on every reset.
void TestMessagesService::init()
{
    QVERIFY(m_client.signIn());
}

void TestMessagesService::cleanup()
{
    // Checked here so that a failed reset fails the function that has just run.
    QVERIFY(m_client.service.reset());
}

// The "index" place answers through set_vip_user_popup with three arguments: the local image path,
// the left image path and the jump address; the image must already be a non-empty file on disk
// when the signal arrives.
void TestMessagesService::mainScreenPopup()
{
    QSignalSpy vip(c(), &Controller::set_vip_user_popup);
    c()->get_v1_popup("index");
    QVERIFY(vip.wait(5000));
    const QString img = vip.first().at(0).toString();
    const QString left = vip.first().at(1).toString();
    QVERIFY2(img.endsWith("/icon/popup_index_1.png"), qPrintable(img));
    QVERIFY(QFileInfo(img).size() > 0);
    QVERIFY(left.endsWith("/icon/popup_index_left_1.png"));
    QVERIFY(vip.first().at(2).toString().endsWith("/web/pricing.html"));
    // The request must carry the place it was asked for.
    QCOMPARE(lastFields("/client/msg/popup").value("place").toString(), QStringLiteral("index"));

    // Shown again on the next answer, from the cached file.
    const QDateTime written = QFileInfo(img).lastModified();
    // Cleared so that first() below is the second emission, not the first.
    vip.clear();
    c()->get_v1_popup("index");
    QVERIFY(vip.wait(5000));
    QCOMPARE(vip.first().at(0).toString(), img);
    // An unchanged modification time shows the second answer used the stored image and did not
    // write it again.
    QCOMPARE(QFileInfo(img).lastModified(), written);
}

// The "lower_right" place answers through set_user_right_popup with an empty second argument, and
// a second request in the same session shows nothing.
void TestMessagesService::lowerRightPopupShownOnce()
{
    QSignalSpy right(c(), &Controller::set_user_right_popup);
    QSignalSpy vip(c(), &Controller::set_vip_user_popup);
    c()->get_v1_popup("lower_right");
    QVERIFY(right.wait(5000));
    QVERIFY(right.first().at(0).toString().endsWith("/icon/popup_lower_right_1.png"));
    QCOMPARE(right.first().at(1).toString(), QString());
    QVERIFY(right.first().at(2).toString().endsWith("/web/invite.html"));

    c()->get_v1_popup("lower_right");
    // A wait that times out after one second means no second emission came in that time.
    QVERIFY(!right.wait(1000));
    QCOMPARE(right.count(), 1);
    // The lower-right place never touches the main-screen signal.
    QCOMPARE(vip.count(), 0);
}

void TestMessagesService::popupWithoutImageFileIsShown_data()
{
    // Each row pairs a place with an image address that either ends in a slash, with no file name
    // after it, or is empty.
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("img");
    QTest::newRow("main screen, no file name") << "index"
                                               << "https://res.example/popup/";
    QTest::newRow("main screen, no image") << "index"
                                           << "";
    QTest::newRow("lower right, no file name") << "lower_right"
                                               << "https://res.example/popup/";
}

// The answer names an image address without a file name: the pop-up still shows, from that address.
void TestMessagesService::popupWithoutImageFileIsShown()
{
    QFETCH(QString, place);
    QFETCH(QString, img);
    const auto popupSignal
        = place == "index" ? &Controller::set_vip_user_popup : &Controller::set_user_right_popup;
    // Spying on the manager's finished signal shows when the service's real answer to get_v1_popup
    // has come back.
    QSignalSpy answered(c()->networkManager(), &QNetworkAccessManager::finished);
    c()->get_v1_popup(place); // sets the place; the service's own answer is handled first
    QVERIFY(answered.wait(5000));
    QTest::qWait(50); // the reply's own slot runs after the manager's signal
    // Created only now, so it counts just the hand-made answer below and not the service's.
    QSignalSpy shown(c(), popupSignal);

    const QJsonObject data { { "img", img }, { "left_img", "" }, { "jump_url", "https://go.example/" } };
    // Feeds a reply with code 0 as if it came from the popup path; the count is checked at once,
    // with no wait, so the signal has to be emitted during dispatchReply.
    c()->dispatchReply(c()->clientBaseUrl() + "/client/msg/popup",
        QJsonDocument(QJsonObject { { "code", 0 }, { "data", data } }).toJson());
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.first().at(0).toString(), img);
    // The address is passed on unchanged as the image, and the jump address comes third.
    QCOMPARE(shown.first().at(2).toString(), QStringLiteral("https://go.example/"));
}

void TestMessagesService::banner_data()
{
    // The fault makes the service answer the banner path once with an error envelope of code 1; a
    // size of -1 marks the row where no list signal may come.
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("success");
    QTest::addColumn<int>("size");
    QTest::newRow("two banners") << QJsonObject() << true << 2;
    QTest::newRow("refused") << QJsonObject { { "path", "/client/msg/banner" }, { "mode", "error" },
        { "code", 1 }, { "msg", "x" }, { "count", 1 } }
                             << false << -1;
}

void TestMessagesService::banner()
{
    QFETCH(QJsonObject, fault);
    QFETCH(bool, success);
    QFETCH(int, size);
    // An empty fault object means the service answers normally.
    if (!fault.isEmpty())
        QVERIFY(m_client.service.fault(fault));
    QSignalSpy list(c(), &Controller::qmlSign_bool_initActivityList);
    c()->getBanner();
    // For the refused row, the absence of the list signal for one second is the whole check.
    if (size < 0) {
        QVERIFY(!list.wait(1000));
        return;
    }
    QVERIFY(list.wait(5000));
    // The signal carries the success flag and the entry count, getBannerList must hold the same
    // number of entries, and each entry is a map with a jump_url key.
    QCOMPARE(list.first().at(0).toBool(), success);
    QCOMPARE(list.first().at(1).toInt(), size);
    QCOMPARE(c()->getBannerList().size(), size);
    QVERIFY(c()->getBannerList().first().toMap().contains("jump_url"));
}

void TestMessagesService::giftCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("valid") << "KAVOLI-WELCOME-10" << 1 << true << "Exchange succeeded: 10 IPs added";
    // "used twice" sends the same code twice; only the second answer is checked.
    QTest::newRow("used twice") << "KAVOLI-WELCOME-10" << 2 << false << "This code has already been used";
    QTest::newRow("unknown") << "NOPE" << 1 << false << "Invalid exchange code";
}

void TestMessagesService::giftCode()
{
    QFETCH(QString, code);
    QFETCH(int, times);
    QFETCH(bool, status);
    QFETCH(QString, message);
    QSignalSpy notice(c(), &Controller::proxyClientMessage);
    for (int i = 0; i < times; ++i) {
        // Cleared inside the loop, so after the last round only the final answer's emission is
        // left.
        notice.clear();
        c()->getCdkExchange(code);
        QVERIFY(notice.wait(5000));
    }
    // Every row expects 14 as the first argument, so the code is the same for success and for
    // refusal, and only the flag and text differ.
    QCOMPARE(notice.first().at(0).toInt(), 14);
    QCOMPARE(notice.first().at(1).toBool(), status);
    QCOMPARE(notice.first().at(2).toString(), message);
    // The exchange request carried the code exactly as given.
    QCOMPARE(lastFields("/client/ex/get_exchange").value("code").toString(), code);
}

void TestMessagesService::messageCentre()
{
    // The list answer is announced by proxyClientMessage with 102; the list then holds three
    // MsgCenterInfo objects in the served order, the first being id 7 and unread, the last already
    // read.
    QSignalSpy notice(c(), &Controller::proxyClientMessage);
    QSignalSpy unread(c(), &Controller::qml_bool_is_not_read);
    c()->getMsgNoticeList();
    QVERIFY(notice.wait(5000));
    QCOMPARE(notice.first().at(0).toInt(), 102);
    const QList<QObject *> list = c()->getMsgCenterListInfo();
    QCOMPARE(list.size(), 3);
    auto *first = qobject_cast<MsgCenterInfo *>(list.first());
    QVERIFY(first);
    QCOMPARE(first->qId(), 7);
    QCOMPARE(first->qTitleOne(), QStringLiteral("Maintenance window"));
    QVERIFY(!first->qUsed());
    QVERIFY(qobject_cast<MsgCenterInfo *>(list.last())->qUsed());
    // With the first message unread, checkMsgListIsNoRead reports true, and the last
    // qml_bool_is_not_read emission carries true.
    QVERIFY(c()->checkMsgListIsNoRead());
    QCOMPARE(unread.last().at(0).toBool(), true);
}

void TestMessagesService::readAndDelete()
{
    QSignalSpy notice(c(), &Controller::proxyClientMessage);
    c()->getMsgNoticeList();
    QVERIFY(notice.wait(5000));

    QSignalSpy read(c(), &Controller::qml_read_all_msg);
    QSignalSpy readDone(c(), &Controller::qml_message);
    // An empty id string marks every message read: the ids field lists them as "7,9,11," with a
    // trailing comma, and a read-done qml_message with true follows.
    c()->msgRead("");
    QVERIFY(readDone.wait(5000));
    QCOMPARE(readDone.first().at(0).toBool(), true);
    const QString ids = lastFields("/client/msg/read_notice").value("ids").toString();
    QVERIFY2(ids.startsWith("7,9,11,") && ids.endsWith(","), qPrintable(ids));
    // At least one qml_read_all_msg emission for each of the three messages.
    QVERIFY(read.count() >= 3);

    // After a new list answer every message is read: no unread notice.
    notice.clear();
    c()->getMsgNoticeList();
    // Once nothing is unread, the new list answer sends no proxyClientMessage within 1.5 s, so the
    // test expects the notice only while an unread message exists.
    QVERIFY(!notice.wait(1500));
    QVERIFY(!c()->checkMsgListIsNoRead());

    QSignalSpy selected(c(), &Controller::qml_msgDeleteIds);
    // Each added id emits qml_msgDeleteIds with the number now selected; the ids join in the order
    // added, separated by commas, with no trailing comma, unlike the read request.
    c()->addMsgDeleteIds("7");
    c()->addMsgDeleteIds("11");
    QCOMPARE(selected.last().at(0).toInt(), 2);
    QCOMPARE(c()->getMsgDeleteIds(), QStringLiteral("7,11"));
    QVERIFY(!c()->checkDeleteIsEmpty());
    QSignalSpy deleted(c(), &Controller::qml_delete_success);
    c()->msgDelete(c()->getMsgDeleteIds());
    QVERIFY(deleted.wait(5000));
    QCOMPARE(lastFields("/client/msg/del_notice").value("ids").toString(), QStringLiteral("7,11"));
    // Deleting 7 and 11 leaves only message 9, and a successful delete empties the selection.
    QCOMPARE(c()->getMsgCenterListInfo().size(), 1);
    QCOMPARE(qobject_cast<MsgCenterInfo *>(c()->getMsgCenterListInfo().first())->qId(), 9);
    QVERIFY(c()->checkDeleteIsEmpty());

    c()->addMsgDeleteIds("9");
    // Clearing the selection emits a count of 0.
    c()->clearMsgDeleteIds();
    QCOMPARE(selected.last().at(0).toInt(), 0);
    QVERIFY(c()->checkDeleteIsEmpty());
}

using Send = std::function<void(Controller *)>;
// QTest::addColumn needs a registered metatype, so the lambda type must be declared before a
// column can hold it.
Q_DECLARE_METATYPE(Send)

void TestMessagesService::logsSendTheirFields_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Send>("send");
    QTest::addColumn<QJsonObject>("fields");
    // Each row gives the path the log goes to, a call that sends it, and the exact fields the
    // service must record.
    QTest::newRow("operation") << "/client/log/operate"
                               << Send([](Controller *c) { c->sendOperateLog("open", "main"); })
                               << QJsonObject { { "operate", "open" }, { "param", "main" } };
    QTest::newRow("install") << "/client/log/install" << Send([](Controller *c) { c->sendInstallLog("1"); })
                             << QJsonObject { { "operate", "1" } };
    QTest::newRow("extraction") << "/client/log/tiqu"
                                << Send([](Controller *c) { c->sendLogTiqu("2", "api"); })
                                << QJsonObject { { "tq_type", "2" }, { "use_type", "api" } };
}

void TestMessagesService::logsSendTheirFields()
{
    QFETCH(QString, path);
    QFETCH(Send, send);
    QFETCH(QJsonObject, fields);
    send(c());
    // Polls for up to five seconds; comparing whole objects means an extra or renamed field also
    // fails.
    QTRY_COMPARE_WITH_TIMEOUT(lastFields(path), fields, 5000);
}

void TestMessagesService::feedback_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("answered");
    // A whitespace-only text gets no feedback_success, while an accepted one gets (true, empty
    // text).
    QTest::newRow("accepted") << "The port list does not refresh" << true;
    QTest::newRow("refused is silent") << "   " << false;
}

void TestMessagesService::feedback()
{
    QFETCH(QString, content);
    QFETCH(bool, answered);
    QSignalSpy done(c(), &Controller::feedback_success);
    c()->sendFeedbackLog("bug", content, "me@kavoli.test");
    // wait is true only if the signal came, so the refused row passes only if nothing arrived in
    // 1.5 s.
    QCOMPARE(done.wait(answered ? 5000 : 1500), answered);
    if (answered)
        QCOMPARE(done.first(), (QList<QVariant> { true, QString() }));
    // Even the refused text must reach the service unchanged, spaces and all, together with the
    // category and address.
    const QJsonObject fields = lastFields("/client/log/feedback");
    QCOMPARE(fields.value("cate").toString(), QStringLiteral("bug"));
    QCOMPARE(fields.value("content").toString(), content);
    QCOMPARE(fields.value("email").toString(), QStringLiteral("me@kavoli.test"));
}

void TestMessagesService::crashUpload()
{
    QTemporaryDir dir;
    // A 4096-byte dump in a temporary folder that is removed when the test ends.
    const QString path = dir.filePath("crash.dmp");
    QFile dump(path);
    QVERIFY(dump.open(QIODevice::WriteOnly));
    const QByteArray bytes(4096, 'D');
    dump.write(bytes);
    dump.close();

    // The upload blocks the caller until the service answered.
    emit c()->isHaveCrashDmpSignal(path);
    const QJsonObject last = m_client.service.last("/client/log/crash");
    // The service records the raw body length, so the dump goes unwrapped with an octet-stream
    // type and a non-empty union-id header.
    QCOMPARE(last.value("body_size").toInt(), bytes.size());
    QCOMPARE(last.value("headers").toObject().value("content-type").toString(),
        QStringLiteral("application/octet-stream"));
    QVERIFY(!last.value("headers").toObject().value("union-id").toString().isEmpty());
}

void TestMessagesService::scrambledReplyDecodes()
{
    // The local service scrambles its transit-style answers with the shared file key.
    QNetworkAccessManager manager;
    // Posts an empty multipart form straight to the service with its own manager, outside the
    // client, to read the raw body.
    QNetworkRequest request(QUrl(m_client.service.baseUrl() + "/api/set_port_session"));
    QHttpMultiPart *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QNetworkReply *reply = manager.post(request, body);
    // Handing the body to the reply frees it with the reply; the reply only exists once post has
    // returned.
    body->setParent(reply);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    const QByteArray scrambled = reply->readAll();
    reply->deleteLater();
    // A plain JSON answer would begin with '{', so this shows the bytes are not plain text.
    QVERIFY(!scrambled.startsWith('{'));
    bool intact = false;
    // decrypt reports through intact whether the data checked out; the result must parse into an
    // envelope with a code field.
    const QJsonObject envelope = QJsonDocument::fromJson(Encryptor().decrypt(scrambled, &intact)).object();
    QVERIFY(intact);
    QVERIFY(envelope.contains("code"));
}

// Creates the application and runs the private slots in the order they are declared.
QTEST_MAIN(TestMessagesService)
#include "tst_messages_service.moc"
