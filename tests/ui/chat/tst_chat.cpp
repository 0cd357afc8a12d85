// The chat screen: its decisions as tables, and the real screen rendered offscreen against an
// in-process media server on in-memory pipes, in virtual time: the history and new messages in the
// list, posting from the field with the length rule, a blocked client that cannot post, the newest
// entry kept in view, a new meeting's chat after a rejoin, the soft keyboard and the tablet's sizes.

#include "EventLoop.h"
#include "MeetingParameters.h"
#include "Pictures.h"
#include "PipeNetwork.h"
#include "ScreenHost.h"

#include "component/chat/CChatListItemRenderer.h"
#include "component/navigator/SoftKeyboard.h"
#include "control/EventBus.h"
#include "control/event/ChatEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/presentation/ChatViewPresentationModel.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "platform/Settings.h"
#include "rtmp/client/MediaConnection.h"
#include "views/chat/CChatView.h"

#include <QQmlExtensionPlugin>
#include <QUuid>
#include <QtTest>
#include <algorithm>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

using platform::Orientation;
using namespace testsupport;

namespace {

QVariantMap chat(const QString& name, const QString& mode, const QString& content) {
    return {{"chatId", QUuid::createUuid().toString()},
            {"content", content},
            {"participantName", name},
            {"clientId", "someone"},
            {"clientMeetingMode", mode}};
}

struct Meet {
    explicit Meet(const QVariantList& history = {}) {
        server.serveMeetingRoom();
        server.chatHistory = history;
        StreamViewerModelLocator::getInstance();
        QVERIFY(pumpUntil(clock, [] {
            auto* pm = StreamViewerModelLocator::getMainViewPresentationModel();
            return pm && pm->connected() && !pm->clientId().isEmpty();
        }));
        QVERIFY(pumpUntil(clock, [this] { return server.count("getChatHistory") >= 1; }));
        settle();
    }
    ~Meet() {
        StreamViewerModelLocator::destroy();
        settle();
    }
    bool pump(const std::function<bool()>& done, qint64 ms = 20000) { return pumpUntil(clock, done, ms); }
    platform::VirtualClock clock;
    PipeNetwork server;
};

// The rows the list shows now, top to bottom.
// The rows the list has made (they are items of its content, not its QObject children).
QList<CChatListItemRenderer*> rowItems(QQuickItem* list) {
    // a frame lets the list lay out (and make) its rows
    if (auto* w = list->window()) w->grabWindow();
    QList<CChatListItemRenderer*> rows;
    auto* content = list->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* child : content->childItems())
        if (auto* r = qobject_cast<CChatListItemRenderer*>(child)) rows << r;
    return rows;
}

QStringList rowTexts(QQuickItem* list) {
    QList<CChatListItemRenderer*> rows = rowItems(list);
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](CChatListItemRenderer* r) { return !r->isVisible() || !r->message(); }),
               rows.end());
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    QStringList out;
    for (auto* r : rows)
        out << r->messageText();
    return out;
}

int listCount(QQuickItem* list) {
    return list->property("count").toInt();
}

} // namespace

class TestChatView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // decisions
    void inspectChatText_data();
    void inspectChatText();
    void rowText_data();
    void rowText();
    void bubblePicture_data();
    void bubblePicture();

    // the real screen
    void historyAndMessagesAppearAndPostingWorks_data();
    void historyAndMessagesAppearAndPostingWorks();
    void postingRules_data();
    void postingRules();
    void blockedClientCannotPost();
    void newestEntryKeptInView();
    void newMeetingShowsItsOwnChat();
    void softKeyboardHidesTabBar();
    void tabletSizes();
    void removalLetsTheListGo();

private:
    void type(ScreenHost& host, const QString& text);
    QTemporaryDir dir_;
};

void TestChatView::initTestCase() {
    QVERIFY(dir_.isValid());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    platform::Settings::instance().setValue(platform::Settings::DataDir, dir_.path());
}

void TestChatView::init() {
    useDevice(QStringLiteral("phone"));
    roomParameters();
}

void TestChatView::cleanup() {
    StreamViewerModelLocator::destroy();
    settle();
    useDevice(QStringLiteral("phone"));
}

void TestChatView::type(ScreenHost& host, const QString& text) {
    QQuickItem* field = host.find("chatInput");
    QVERIFY(field);
    host.window().requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&host.window()));
    field->forceActiveFocus();
    QVERIFY(field->hasActiveFocus());
    field->setProperty("text", text); // as typed (the keyboard path is tested once below)
    QTest::keyClick(&host.window(), Qt::Key_Return);
}

// ---- decisions ----

void TestChatView::inspectChatText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("worth");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    QTest::newRow("empty") << "" << false;
    QTest::newRow("one character") << "a" << true;
    QTest::newRow("140") << QString(140, 'x') << true;
    QTest::newRow("141") << QString(141, 'x') << false;
    QTest::newRow("spaces, not trimmed") << "   " << true;
    QTest::newRow("70 pairs = 140 units") << emoji.repeated(70) << true;
    QTest::newRow("139 + a pair = 141 units") << QString(139, 'x') + emoji << false;
}

void TestChatView::inspectChatText() {
    QFETCH(QString, text);
    QFETCH(bool, worth);
    QCOMPARE(CChatView::inspectChatText(text), worth);
}

void TestChatView::rowText_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("host");
    QTest::newRow("host: no name") << "host"
                                   << "Helen Host"
                                   << "Welcome"
                                   << "Host: Welcome" << true;
    QTest::newRow("participant trimmed") << "participant"
                                         << "  Bob \t"
                                         << "hi"
                                         << "Bob: hi" << false;
    QTest::newRow("presenter") << "presenter"
                               << "Pia"
                               << "next slide"
                               << "Pia: next slide" << false;
    QTest::newRow("blocking notice")
        << "blocked" << ChatViewPresentationModel::NOTICE_SENDER << ChatViewPresentationModel::BLOCKED_NOTICE
        << "Meeting Host: Your messages have been blocked and will not be seen by the group." << false;
    QTest::newRow("no role") << QString() << "Zed"
                             << "x"
                             << "Zed: x" << false;
    QTest::newRow("Host in capitals is no host") << "HOST"
                                                 << "Mallory"
                                                 << "x"
                                                 << "Mallory: x" << false;
    QTest::newRow("markup stays text") << "participant"
                                       << "<b>Eve</b>"
                                       << "<a href='x'>y</a>"
                                       << "<b>Eve</b>: <a href='x'>y</a>" << false;
}

void TestChatView::rowText() {
    QFETCH(QString, mode);
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(QString, text);
    QFETCH(bool, host);
    QCOMPARE(CChatListItemRenderer::rowText(mode, name, content), text);
    QCOMPARE(CChatListItemRenderer::isHostEntry(mode), host);
}

void TestChatView::bubblePicture_data() {
    QTest::addColumn<bool>("host");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("picture");
    QTest::newRow("host 160") << true << 160 << "qrc:/assets/mobile/chat/bubble-host.png";
    QTest::newRow("host 240") << true << 240 << "qrc:/assets/mobile/chat/bubble-host@2x.png";
    QTest::newRow("other 160") << false << 160 << "qrc:/assets/mobile/chat/bubble-participant.png";
    QTest::newRow("other 320") << false << 320 << "qrc:/assets/mobile/chat/bubble-participant@2x.png";
}

void TestChatView::bubblePicture() {
    QFETCH(bool, host);
    QFETCH(int, dpi);
    QFETCH(QString, picture);
    QCOMPARE(CChatListItemRenderer::bubblePicture(host, dpi), picture);
    QVERIFY(QFile::exists(picture.mid(3))); // the picture is packaged
}

// ---- the real screen ----

void TestChatView::historyAndMessagesAppearAndPostingWorks_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<Orientation>("orientation");
    QTest::newRow("phone portrait") << "phone" << Orientation::Default;
    QTest::newRow("phone landscape") << "phone" << Orientation::RotatedLeft;
    QTest::newRow("ipad portrait") << "ipad" << Orientation::Default;
    QTest::newRow("ipad landscape") << "ipad" << Orientation::RotatedRight;
}

void TestChatView::historyAndMessagesAppearAndPostingWorks() {
    QFETCH(QString, device);
    QFETCH(Orientation, orientation);
    useDevice(device, orientation);
    Meet m({chat("Helen Host", "host", "Welcome, everybody. We start in two minutes."),
            chat("  Bob  ", "participant", "Hello from Lisbon!")});
    ScreenHost host(QStringLiteral("ChatView"));
    auto* view = host.viewAs<CChatView>();
    QVERIFY(view);
    QQuickItem* list = host.find("chatList");
    QVERIFY(m.pump([&] { return listCount(list) == 2; }));
    settle();
    QCOMPARE(rowTexts(list),
             (QStringList{"Host: Welcome, everybody. We start in two minutes.", "Bob: Hello from Lisbon!"}));
    const QList<CChatListItemRenderer*> rows = rowItems(list);
    for (CChatListItemRenderer* r : rows)
        QCOMPARE(r->hostBubble(), r->messageText().startsWith("Host: "));

    m.server.callClient("receiveChat",
                        {chat("Carla", "presenter",
                              "A long message that needs more than one line in the bubble, so the row "
                              "grows with its text and nothing is cut off at the edge.")});
    QVERIFY(m.pump([&] { return listCount(list) == 3; }));

    // typed with the keyboard, posted with return: sent once, shown once (the server's echo is dropped)
    QQuickItem* field = host.find("chatInput");
    host.window().requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&host.window()));
    field->forceActiveFocus();
    for (const QChar c : QStringLiteral("Thanks, see you"))
        QTest::keyClick(&host.window(), c.toLatin1());
    QTest::keyClick(&host.window(), Qt::Key_Return);
    QCOMPARE(field->property("text").toString(), QString());
    QVERIFY(m.pump([&] { return m.server.count("createChatMessage") == 1; }));
    const QVariantList sent = m.server.callsNamed("createChatMessage").first().arguments;
    QCOMPARE(sent.value(1).toString(), QString("Thanks, see you"));
    QCOMPARE(sent.value(2).toString(), QString("Ann"));
    QCOMPARE(sent.value(3).toString(), m.server.lastClientId());
    advance(m.clock, 500);
    QCOMPARE(listCount(list), 4);
    field->setFocus(false);
    settle();
    QTRY_VERIFY(list->property("atYEnd").toBool());
    QVERIFY(rowTexts(list).contains("Ann: Thanks, see you"));
    host.screenshot(QStringLiteral("chat-%1-%2")
                        .arg(device, orientation == Orientation::Default ? "portrait" : "landscape"));
}

void TestChatView::postingRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("posted");
    QTest::newRow("exactly 140") << QString(140, 'a') << true;
    QTest::newRow("141 dropped") << QString(141, 'a') << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("spaces are posted") << "  " << true;
}

void TestChatView::postingRules() {
    QFETCH(QString, text);
    QFETCH(bool, posted);
    Meet m;
    ScreenHost host(QStringLiteral("ChatView"));
    QQuickItem* list = host.find("chatList");
    QSignalSpy handled(host.viewAs<CChatView>(), &CChatView::chatInputHandled);
    type(host, text);
    QCOMPARE(handled.size(), 1);
    QCOMPARE(handled.first().first().toBool(), posted);
    QCOMPARE(host.find("chatInput")->property("text").toString(), QString());
    advance(m.clock, 500);
    QCOMPARE(m.server.count("createChatMessage"), posted ? 1 : 0);
    QCOMPARE(listCount(list), posted ? 1 : 0);
    if (posted)
        QCOMPARE(m.server.callsNamed("createChatMessage").first().arguments.value(1).toString(), text);
}

void TestChatView::blockedClientCannotPost() {
    Meet m;
    ScreenHost host(QStringLiteral("ChatView"));
    QQuickItem* list = host.find("chatList");
    m.server.callClient("setChatBlocked", {true});
    QVERIFY(m.pump([&] { return listCount(list) == 1; }));
    QVERIFY(StreamViewerModelLocator::getCurrentMeeting()->isChatBlocked());
    settle();
    QCOMPARE(rowTexts(list),
             QStringList{"Meeting Host: Your messages have been blocked and will not be seen by the group."});
    QVERIFY(!rowItems(list).first()->hostBubble());

    type(host, "let me in");
    QCOMPARE(host.find("chatInput")->property("text").toString(), QString());
    advance(m.clock, 500);
    QCOMPARE(m.server.count("createChatMessage"), 0);
    QCOMPARE(listCount(list), 1);
    host.screenshot("chat-phone-blocked");

    m.server.callClient("setChatBlocked", {false});
    QVERIFY(m.pump([&] { return listCount(list) == 2; }));
    settle();
    QCOMPARE(rowTexts(list).last(), QString("Meeting Host: You can now send messages to the group again."));
    type(host, "thanks");
    QVERIFY(m.pump([&] { return m.server.count("createChatMessage") == 1; }));
    QVERIFY(m.pump([&] { return listCount(list) == 3; }));
}

void TestChatView::newestEntryKeptInView() {
    QVariantList history;
    for (int i = 0; i < 30; ++i)
        history << chat("Bob", "participant", QStringLiteral("message %1").arg(i));
    Meet m(history);
    ScreenHost host(QStringLiteral("ChatView"));
    QQuickItem* list = host.find("chatList");
    QVERIFY(m.pump([&] { return listCount(list) == 30; }));
    rowItems(list);
    QTRY_VERIFY(list->property("atYEnd").toBool());
    // the user scrolls up; a new message brings the list back to the end
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    QVERIFY(list->property("atYBeginning").toBool());
    QVERIFY(!list->property("atYEnd").toBool());
    m.server.callClient("receiveChat", {chat("Carla", "participant", "the newest")});
    QVERIFY(m.pump([&] { return listCount(list) == 31; }));
    QTRY_VERIFY(list->property("atYEnd").toBool());
    settle();
    QVERIFY(rowTexts(list).contains("Carla: the newest"));
}

void TestChatView::newMeetingShowsItsOwnChat() {
    Meet m({chat("Bob", "participant", "old meeting")});
    auto host = std::make_unique<ScreenHost>(QStringLiteral("ChatView"));
    QQuickItem* list = host->find("chatList");
    QVERIFY(m.pump([&] { return listCount(list) == 1; }));
    // leave, join the next meeting, come back to the chat tab (the screen is made anew)
    host->stack()->popView();
    settle();
    m.server.chatHistory = {chat("Dora", "participant", "new meeting")};
    StreamViewerModelLocator::reset();
    QVERIFY(m.pump([&] { return m.server.count("getChatHistory") == 2; }, 60000));
    settle();
    host->stack()->pushView("ChatView");
    list = host->find("chatList");
    QVERIFY(m.pump([&] { return listCount(list) == 1; }));
    settle();
    QCOMPARE(rowTexts(list), QStringList{"Dora: new meeting"});
}

void TestChatView::softKeyboardHidesTabBar() {
    Meet m;
    ScreenHost host(QStringLiteral("ChatView"));
    auto* view = host.viewAs<CChatView>();
    QVERIFY(view->tabBarVisible());
    QVERIFY(view->requestSoftKeyboardOnFocus());
    QVERIFY(!view->returnKeyGo());
    host.window().requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&host.window()));
    host.find("chatInput")->forceActiveFocus();
    QTRY_VERIFY(SoftKeyboard::instance()->isVisible());
    QVERIFY(!view->tabBarVisible());
    host.find("chatList")->forceActiveFocus();
    QTRY_VERIFY(!SoftKeyboard::instance()->isVisible());
    QVERIFY(view->tabBarVisible());
}

void TestChatView::tabletSizes() {
    useDevice(QStringLiteral("ipad"));
    Meet m;
    ScreenHost host(QStringLiteral("ChatView"));
    QQuickItem* root = host.viewAs<CChatView>()->rootContainer();
    QCOMPARE(root->width(), 320.0);
    QCOMPARE(root->height(), 600.0);
    platform::DeviceInfo::instance().setOrientation(Orientation::RotatedLeft);
    settle();
    QCOMPARE(root->height(), 300.0);
    QCOMPARE(root->width(), 320.0);
    // the field's bar stays below the list inside the area
    QQuickItem* bar = host.find("chatInputBg");
    QCOMPARE(bar->mapToItem(root, QPointF(0, bar->height())).y(), 300.0);
}

void TestChatView::removalLetsTheListGo() {
    Meet m({chat("Bob", "participant", "x")});
    ScreenHost host(QStringLiteral("ChatView"));
    QPointer<QQuickItem> list = host.find("chatList");
    QVERIFY(m.pump([&] { return listCount(list) == 1; }));
    const int before = EventBus::getInstance().subscriptionCount(ChatEvent::CHAT_LIST_CHANGE);
    host.stack()->popView();
    QCOMPARE(EventBus::getInstance().subscriptionCount(ChatEvent::CHAT_LIST_CHANGE), before - 1);
    QVERIFY(!list->property("model").isValid() || list->property("model").value<QObject*>() == nullptr);
    // the chat stays in the model
    QCOMPARE(StreamViewerModelLocator::getChatViewPresentationModel()->chatList()->length(), 1);
}

QTEST_MAIN(TestChatView)
#include "tst_chat.moc"
