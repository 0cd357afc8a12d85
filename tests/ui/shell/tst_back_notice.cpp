// The notice after a rejoin, in the real shell and its event loop with the virtual clock: how long the
// attendee was away and how many chat lines are new, gone on a tap or after 5 s, and never up while
// the disconnection notice covers the screen.

#include "EventLoop.h"
#include "ScreenHost.h"
#include "UiInput.h"

#include "component/alert/CBackNotice.h"
#include "component/alert/CDisconnectedPopup.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "control/event/ChatEvent.h"
#include "control/event/ConnectionEvent.h"
#include "platform/VirtualClock.h"
#include "utilities/ParametersManager.h"
#include "views/BaseView.h"

#include <QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

namespace {
void connection(const QString& type) {
    ConnectionEvent(type).dispatch();
}
QVariantMap line(const QString& chatId) {
    return {{QStringLiteral("chatId"), chatId},
            {QStringLiteral("content"), QStringLiteral("hello")},
            {QStringLiteral("participantName"), QStringLiteral("Bo")}};
}
void chatLine(const QString& chatId) {
    ChatEvent(ChatEvent::RECEIVE_CHAT_MESSAGE, false, false, line(chatId)).dispatch();
}
void history(const QStringList& chatIds) {
    QVariantList list;
    for (const QString& id : chatIds)
        list << line(id);
    ChatEvent(ChatEvent::RECEIVE_CHAT_HISTORY, false, false, list).dispatch();
}
} // namespace

class TestBackNotice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::initTestProgram(); }
    void init() { testsupport::resetState(); }
    void cleanup() { testsupport::resetState(); }

    void text_data();
    void text();
    void afterARejoin_data();
    void afterARejoin();
    void tapDismisses();
    void aNewLossTakesThePlaceBack();
    void returnWithoutALossShowsNothing();
};

void TestBackNotice::text_data() {
    QTest::addColumn<qint64>("awayMs");
    QTest::addColumn<int>("messages");
    QTest::addColumn<bool>("chat");
    QTest::addColumn<QString>("expected");
    QTest::newRow("example") << qint64(12000) << 3 << true << "Back after 12 s: 3 new messages";
    QTest::newRow("one") << qint64(12499) << 1 << true << "Back after 12 s: 1 new message";
    QTest::newRow("rounded up") << qint64(12500) << 0 << true << "Back after 13 s: no new messages";
    QTest::newRow("under a second") << qint64(80) << 0 << true << "Back after 1 s: no new messages";
    QTest::newRow("minutes") << qint64(125000) << 2 << true << "Back after 2 min 5 s: 2 new messages";
    QTest::newRow("no chat") << qint64(12000) << 3 << false << "Back after 12 s";
}

void TestBackNotice::text() {
    QFETCH(qint64, awayMs);
    QFETCH(int, messages);
    QFETCH(bool, chat);
    QFETCH(QString, expected);
    QCOMPARE(CBackNotice::textFor(awayMs, messages, chat), expected);
}

void TestBackNotice::afterARejoin_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("chat");
    QTest::addColumn<QString>("expected");
    QTest::newRow("phone") << "phone" << true << "Back after 12 s: 3 new messages";
    QTest::newRow("ipad") << "ipad" << true << "Back after 12 s: 3 new messages";
    QTest::newRow("chat off") << "phone" << false << "Back after 12 s";
}

void TestBackNotice::afterARejoin() {
    QFETCH(QString, profile);
    QFETCH(bool, chat);
    QFETCH(QString, expected);
    testsupport::useDevice(profile);
    ParametersManager::setParamsFromQueryString(chat ? "chatEnabled=true" : "chatEnabled=false");
    platform::VirtualClock clock;
    testsupport::Shell shell;
    auto* notice = testsupport::findAs<CBackNotice>(shell.window(), "backNotice");
    QVERIFY(notice);
    QVERIFY(!notice->isShown() && !notice->isVisible());
    BaseView* login = shell.screen(0);
    QVERIFY(login && login->alertPopup());

    chatLine("a");
    chatLine("b");
    connection(ConnectionEvent::NET_CONNECTION_LOST);
    QVERIFY(login->alertPopup()->isOpen());
    clock.advance(5000);
    // the meeting reports the loss again while it walks its lists: the loss began at the first report
    connection(ConnectionEvent::NET_CONNECTION_LOST);
    clock.advance(7000);
    QVERIFY(!notice->isVisible());
    connection(ConnectionEvent::NET_CONNECTION_FOUND);
    QVERIFY(!login->alertPopup()->isOpen());
    QVERIFY(notice->isShown() && notice->isVisible());
    // the history after the rejoin repeats what was there; a line without an ID in it cannot be told apart
    QVariantList list{line("a"), line("b"), line("c"), line("d"), QVariantMap{{"content", "no id"}}};
    ChatEvent(ChatEvent::RECEIVE_CHAT_HISTORY, false, false, list).dispatch();
    chatLine("e");
    chatLine("e"); // the same line again
    QCOMPARE(notice->text(), expected);
    QCOMPARE(testsupport::find(shell.window(), "backNoticeLabel")->property("text").toString(), expected);
    testsupport::screenshot(shell.window(), "back-notice-" + QString(QTest::currentDataTag()));

    clock.advance(CBackNotice::DISPLAY_MS - 1);
    QVERIFY(notice->isShown());
    clock.advance(1);
    QVERIFY(!notice->isShown() && !notice->isVisible());
    // lines after the notice went are not counted for the next one
    chatLine("f");
    connection(ConnectionEvent::NET_CONNECTION_LOST);
    clock.advance(3000);
    connection(ConnectionEvent::NET_CONNECTION_FOUND);
    history({"a", "b", "c", "d", "e", "f"});
    QCOMPARE(notice->text(), chat ? QString("Back after 3 s: no new messages") : QString("Back after 3 s"));
}

void TestBackNotice::tapDismisses() {
    platform::VirtualClock clock;
    testsupport::Shell shell;
    auto* notice = testsupport::findAs<CBackNotice>(shell.window(), "backNotice");
    QVERIFY(notice);
    connection(ConnectionEvent::NET_CONNECTION_LOST);
    clock.advance(2000);
    connection(ConnectionEvent::NET_CONNECTION_FOUND);
    QVERIFY(notice->isVisible());
    testsupport::tap(shell.window(), notice);
    QVERIFY(!notice->isShown() && !notice->isVisible());
    // its timer went with it: nothing comes back later
    clock.advance(CBackNotice::DISPLAY_MS);
    QVERIFY(!notice->isShown());
}

void TestBackNotice::aNewLossTakesThePlaceBack() {
    platform::VirtualClock clock;
    testsupport::Shell shell;
    auto* notice = testsupport::findAs<CBackNotice>(shell.window(), "backNotice");
    BaseView* login = shell.screen(0);
    QVERIFY(notice && login);
    connection(ConnectionEvent::NET_CONNECTION_LOST);
    clock.advance(4000);
    connection(ConnectionEvent::NET_CONNECTION_FOUND);
    QVERIFY(notice->isShown());
    clock.advance(1000);
    connection(ConnectionEvent::NET_CONNECTION_LOST);
    QVERIFY(login->alertPopup()->isOpen());
    QVERIFY(!notice->isShown() && !notice->isVisible());
    // its earlier count-down ends during this loss and must not bring it back
    clock.advance(CBackNotice::DISPLAY_MS);
    QVERIFY(!notice->isVisible());
    clock.advance(10000);
    connection(ConnectionEvent::NET_CONNECTION_FOUND);
    QVERIFY(notice->isVisible());
    QVERIFY(notice->text().startsWith("Back after 15 s"));
}

void TestBackNotice::returnWithoutALossShowsNothing() {
    platform::VirtualClock clock;
    testsupport::Shell shell;
    auto* notice = testsupport::findAs<CBackNotice>(shell.window(), "backNotice");
    QVERIFY(notice);
    connection(ConnectionEvent::NET_CONNECTION_FOUND);
    QVERIFY(!notice->isShown());
}

QTEST_MAIN(TestBackNotice)
#include "tst_back_notice.moc"
