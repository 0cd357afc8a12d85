#include "ModelsFixture.h"

#include "control/event/ChatBlockClientEvent.h"
#include "control/event/ChatEvent.h"
#include "control/event/ConnectionEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/presentation/ChatViewPresentationModel.h"
#include "utilities/ListUtilities.h"
#include "utilities/VoipMananger.h"
#include "utilities/logging/SimpleLogger.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QUuid>
#include <QtTest>

using testsupport::kMeetingApp;
using testsupport::PipeNetwork;
using testsupport::settle;

namespace {

QVariantMap chat(const QString& id, const QString& content, const QString& clientId = "other",
                 const QString& name = "Bob", const QString& mode = "participant") {
    return {{"chatId", id},
            {"content", content},
            {"participantName", name},
            {"clientId", clientId},
            {"clientMeetingMode", mode}};
}

QStringList contents(const ChatMessageList* list) {
    QStringList out;
    for (int i = 0; i < list->length(); ++i)
        out << list->at(i)->content();
    return out;
}

} // namespace

class TestChat : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sendShowsAtOnceAndEchoOnce();
    void sendBeforeClientIdCarriesNone();
    void historyOnEveryClientId();
    void removalTakesEveryMatch();
    void deleteAsksServerThenRemoves();
    void blockMarksAreItemUpdates();
    void notices_data();
    void notices();
    void blockedSendRefused();
    void replacingTheList();
    void hostilePayloadsDropped();
    void destroyEndsSubscriptions();
    void listUtilities();

private:
    ChatViewPresentationModel* start();
    void serverCall(const QString& method, const QVariant& argument);

    std::unique_ptr<platform::VirtualClock> clock_;
    std::unique_ptr<PipeNetwork> net_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

void TestChat::init() {
    clock_ = std::make_unique<platform::VirtualClock>();
    net_ = std::make_unique<PipeNetwork>();
    SimpleLogger::resetForTests();
    VoipMananger::resetForTests();
    VoipMananger::setMicrophoneFactory([] { return nullptr; });
}

void TestChat::cleanup() {
    tester_.reset();
    StreamViewerModelLocator::destroy();
    settle();
    VoipMananger::resetForTests();
    VoipMananger::setMicrophoneFactory({});
    rtmp::MediaConnection::setDefaultObjectEncoding(rtmp::MediaConnection::Encoding::Amf3);
    net_.reset();
    settle();
    clock_.reset();
}

ChatViewPresentationModel* TestChat::start() {
    testsupport::meetingParameters();
    ChatViewPresentationModel* m = StreamViewerModelLocator::getChatViewPresentationModel();
    tester_ = std::make_unique<QAbstractItemModelTester>(
        m->chatList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    settle();
    return m;
}

void TestChat::serverCall(const QString& method, const QVariant& argument) {
    net_->clientOf(kMeetingApp)->call(method, {rtmp::AmfValue::fromQVariant(argument)});
    settle();
}

void TestChat::sendShowsAtOnceAndEchoOnce() {
    ChatViewPresentationModel* m = start();
    QCOMPARE(m->connection(), StreamViewerModelLocator::getNetConnection());
    serverCall("setClientId", "c1");
    net_->calls.clear();
    QVERIFY(m->sendChatMessage("  hi  "));
    // shown before the server has seen it
    QCOMPARE(m->chatList()->length(), 1);
    const ChatMessage* mine = m->chatList()->at(0);
    QCOMPARE(mine->content(), QString("  hi  ")); // not trimmed
    QCOMPARE(mine->participantName(), QString("Ann"));
    QCOMPARE(mine->clientId(), QString("c1"));
    QCOMPARE(mine->clientMeetingMode(), QString("participant"));
    QVERIFY(!mine->clientBlocked());
    QVERIFY(!QUuid::fromString(mine->chatId()).isNull());
    QVERIFY(m->localChatStore().value(mine->chatId()));
    settle();
    QCOMPARE(net_->callsOf(kMeetingApp), QStringList{"createChatMessage(\"" + mine->chatId() +
                                                     "\", \"  hi  \", \"Ann\", \"c1\", \"participant\")"});
    // the server's echo is not shown again; another sender's message is
    serverCall("receiveChat", chat(mine->chatId(), "  hi  ", "c1", "Ann"));
    serverCall("receiveChat", chat("x1", "hello", "c2"));
    QCOMPARE(contents(m->chatList()), (QStringList{"  hi  ", "hello"}));
    QVERIFY(m->sendChatMessage("second"));
    QVERIFY(m->chatList()->at(2)->chatId() != mine->chatId()); // a fresh id each time
}

void TestChat::sendBeforeClientIdCarriesNone() {
    ChatViewPresentationModel* m = start();
    net_->calls.clear();
    QVERIFY(m->sendChatMessage("early"));
    settle();
    QVERIFY(m->chatList()->at(0)->clientId().isNull());
    QCOMPARE(net_->callsOf(kMeetingApp).size(), 1);
    QVERIFY2(net_->callsOf(kMeetingApp).first().endsWith("\"early\", \"Ann\", null, \"participant\")"),
             qPrintable(net_->callsOf(kMeetingApp).first()));
}

void TestChat::historyOnEveryClientId() {
    ChatViewPresentationModel* m = start();
    serverCall("receiveChat", chat("a0", "before"));
    serverCall("setClientId", "c1");
    QCOMPARE(net_->callsOf(kMeetingApp), QStringList{"getChatHistory(\"c1\")"});
    serverCall("receiveChatHistory", QVariantList{});
    QCOMPARE(m->chatList()->length(), 1);
    const QVariantList history{chat("h1", "one"), chat("h2", "two"), chat("h3", "three")};
    serverCall("receiveChatHistory", history);
    QCOMPARE(contents(m->chatList()), (QStringList{"before", "one", "two", "three"}));
    // a rejoin: a new identifier asks again; lines already shown are not shown twice, new ones follow
    serverCall("setClientId", "c7");
    QCOMPARE(net_->callsOf(kMeetingApp), (QStringList{"getChatHistory(\"c1\")", "getChatHistory(\"c7\")"}));
    serverCall("receiveChatHistory", QVariantList{chat("a0", "before"), history.at(0), history.at(1),
                                                  history.at(2), chat("h4", "while away")});
    QCOMPARE(contents(m->chatList()), (QStringList{"before", "one", "two", "three", "while away"}));
    QCOMPARE(m->chatList()->at(4)->chatId(), QString("h4"));
    QCOMPARE(m->chatList()->at(4)->participantName(), QString("Bob"));
}

void TestChat::removalTakesEveryMatch() {
    ChatViewPresentationModel* m = start();
    serverCall("receiveChatHistory",
               QVariantList{chat("a", "1"), chat("b", "2"), chat("a", "3"), chat("c", "4")});
    QSignalSpy removed(m->chatList(), &QAbstractItemModel::rowsRemoved);
    serverCall("removeChat", QVariantMap{{"chatId", "a"}});
    QCOMPARE(contents(m->chatList()), (QStringList{"2", "4"}));
    QCOMPARE(removed.count(), 2);
    // rows moved by the first removal still report their changes at their new place
    QSignalSpy changed(m->chatList(), &QAbstractItemModel::dataChanged);
    m->chatList()->at(1)->setContent("4*");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    serverCall("removeChat", QVariantMap{{"chatId", "zzz"}});
    QCOMPARE(contents(m->chatList()), (QStringList{"2", "4*"}));
    QCOMPARE(removed.count(), 2);
    QVERIFY(net_->callsOf(kMeetingApp).isEmpty()); // the server's removal asks nothing back
}

void TestChat::deleteAsksServerThenRemoves() {
    ChatViewPresentationModel* m = start();
    serverCall("receiveChatHistory", QVariantList{chat("a", "1"), chat("b", "2")});
    ChatEvent(ChatEvent::DELETE_CHAT_MESSAGE, false, false, QVariantMap{{"chatId", "b"}}).dispatch();
    settle();
    QCOMPARE(contents(m->chatList()), QStringList{"1"});
    QCOMPARE(net_->callsOf(kMeetingApp), QStringList{"deleteChatMessage(\"b\")"});
}

void TestChat::blockMarksAreItemUpdates() {
    ChatViewPresentationModel* m = start();
    serverCall("receiveChatHistory",
               QVariantList{chat("1", "a", "x"), chat("2", "b", "y"), chat("3", "c", "x")});
    QSignalSpy changed(m->chatList(), &QAbstractItemModel::dataChanged);
    ChatEvent(ChatEvent::BLOCK_USER, false, false, QVariantMap{{"clientId", "x"}}).dispatch();
    settle();
    QList<bool> marks;
    for (int i = 0; i < 3; ++i)
        marks << m->chatList()->at(i)->clientBlocked();
    QCOMPARE(marks, (QList<bool>{true, false, true}));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 2);
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{ChatMessageList::ClientBlockedRole});
    QCOMPARE(m->chatList()->data(m->chatList()->index(0), ChatMessageList::ClientBlockedRole).toBool(), true);
    QCOMPARE(contents(m->chatList()), (QStringList{"a", "b", "c"})); // no text changes
    ChatEvent(ChatEvent::UNBLOCK_USER, false, false, QVariantMap{{"clientId", "x"}}).dispatch();
    settle();
    QVERIFY(!m->chatList()->at(0)->clientBlocked() && !m->chatList()->at(2)->clientBlocked());
    QCOMPARE(changed.count(), 4);
    QCOMPARE(net_->callsOf(kMeetingApp), (QStringList{"blockClient(\"x\")", "unblockClient(\"x\")"}));
}

void TestChat::notices_data() {
    QTest::addColumn<QList<bool>>("events");
    QTest::addColumn<bool>("blockedAfter");
    QTest::newRow("unblock while never blocked") << QList<bool>{false} << false;
    QTest::newRow("block twice") << QList<bool>{true, true} << true;
    QTest::newRow("block then unblock") << QList<bool>{true, false} << false;
}

void TestChat::notices() {
    QFETCH(QList<bool>, events);
    QFETCH(bool, blockedAfter);
    ChatViewPresentationModel* m = start();
    serverCall("setClientId", "c1");
    for (bool blocked : events)
        serverCall("setChatBlocked", blocked);
    QCOMPARE(m->chatList()->length(), events.size()); // one notice on every event
    for (int i = 0; i < events.size(); ++i) {
        const ChatMessage* n = m->chatList()->at(i);
        QCOMPARE(n->content(),
                 QString(events[i] ? "Your messages have been blocked and will not be seen by the group."
                                   : "You can now send messages to the group again."));
        QCOMPARE(n->participantName(), QString("Meeting Host"));
        QCOMPARE(n->clientMeetingMode(), QString("blocked"));
        QCOMPARE(n->clientId(), QString("c1"));
        QVERIFY(m->localChatStore().contains(n->chatId()));
    }
    QCOMPARE(StreamViewerModelLocator::getCurrentMeeting()->isChatBlocked(), blockedAfter);
}

void TestChat::blockedSendRefused() {
    ChatViewPresentationModel* m = start();
    serverCall("setChatBlocked", true);
    net_->calls.clear();
    const int store = int(m->localChatStore().size());
    QSignalSpy inserted(m->chatList(), &QAbstractItemModel::rowsInserted);
    QVERIFY(!m->sendChatMessage("let me speak"));
    settle();
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(m->chatList()->length(), 1); // the notice only
    QCOMPARE(int(m->localChatStore().size()), store);
    QVERIFY(net_->callsOf(kMeetingApp).isEmpty());
    serverCall("setChatBlocked", false);
    QVERIFY(m->sendChatMessage("thanks"));
    settle();
    QCOMPARE(net_->callsOf(kMeetingApp).size(), 1);
    QCOMPARE(m->chatList()->length(), 3);
}

void TestChat::replacingTheList() {
    ChatViewPresentationModel* m = start();
    fixture::BusLog bus({ChatEvent::CHAT_LIST_CHANGE});
    QStringList changes;
    QObject owner;
    m->addEventListener(PropertyChangeEvent::PROPERTY_CHANGE, &owner, [&changes](AbstractCorvaniEvent& e) {
        auto& c = static_cast<PropertyChangeEvent&>(e);
        changes << c.property;
    });
    QSignalSpy qtSignal(m, &ChatViewPresentationModel::chatListChanged);
    QPointer<ChatMessageList> first = m->chatList();
    m->setChatList(first);   // the same list: nothing at all
    m->setChatList(nullptr); // none: refused
    QCOMPARE(bus.names.size(), 0);
    QVERIFY(changes.isEmpty());
    QCOMPARE(qtSignal.count(), 0);
    QCOMPARE(m->chatList(), first.data());

    tester_.reset();
    auto* replacement = new ChatMessageList;
    QVariant oldSeen, newSeen;
    m->addEventListener(PropertyChangeEvent::PROPERTY_CHANGE, &owner, [&](AbstractCorvaniEvent& e) {
        auto& c = static_cast<PropertyChangeEvent&>(e);
        oldSeen = c.oldValue;
        newSeen = c.newValue;
        QCOMPARE(bus.names.size(), 1); // the bus hears of it first
    });
    m->setChatList(replacement);
    QCOMPARE(bus.names, QStringList{"ChatListChange"});
    QCOMPARE(changes, QStringList{"chatList"});
    QCOMPARE(oldSeen.value<QObject*>(), static_cast<QObject*>(first.data()));
    QCOMPARE(newSeen.value<QObject*>(), static_cast<QObject*>(replacement));
    QCOMPARE(qtSignal.count(), 1);
    QCOMPARE(replacement->parent(), m);
    settle();
    QVERIFY(!first); // the model's own old list went
    // the new list takes the traffic
    serverCall("receiveChat", chat("n1", "new"));
    QCOMPARE(contents(m->chatList()), QStringList{"new"});
}

void TestChat::hostilePayloadsDropped() {
    ChatViewPresentationModel* m = start();
    serverCall("receiveChat", 42);
    serverCall("receiveChat", QVariantList{chat("l1", "in a list")});
    serverCall("receiveChatHistory", QVariantMap{{"0", chat("h", "x")}});
    serverCall("receiveChatHistory", QVariantList{42, chat("ok", "fine"), QVariant()});
    serverCall("removeChat", 5);
    QCOMPARE(contents(m->chatList()), QStringList{"fine"});
    // fields that are no texts are taken in their text form
    serverCall("receiveChat", QVariantMap{{"chatId", 12}, {"content", true}, {"participantName", 1.5}});
    QCOMPARE(m->chatList()->at(1)->chatId(), QString("12"));
    QCOMPARE(m->chatList()->at(1)->content(), QString("true"));
    QCOMPARE(m->chatList()->at(1)->participantName(), QString("1.5"));
    QVERIFY(m->chatList()->at(1)->clientId().isNull());
    // identifiers that come as numbers keep their plain decimal text
    serverCall("receiveChat", QVariantMap{{"chatId", 100000.0}, {"content", "big"}, {"clientId", 2500000.0}});
    QCOMPARE(m->chatList()->at(2)->chatId(), QString("100000"));
    QCOMPARE(m->chatList()->at(2)->clientId(), QString("2500000"));
    serverCall("removeChat", QVariantMap{{"chatId", 100000.0}});
    QCOMPARE(contents(m->chatList()), (QStringList{"fine", "true"}));
}

void TestChat::destroyEndsSubscriptions() {
    ChatViewPresentationModel* m = start();
    QCOMPARE(EventBus::getInstance().subscriptionCount(ChatEvent::RECEIVE_CHAT_MESSAGE), 1);
    serverCall("receiveChat", chat("1", "kept"));
    m->destroy();
    for (const QString& type :
         {ConnectionEvent::CLIENT_ID_SET, ChatEvent::RECEIVE_CHAT_MESSAGE, ChatEvent::RECEIVE_CHAT_HISTORY,
          ChatEvent::REMOVE_CHAT_MESSAGE, ChatEvent::DELETE_CHAT_MESSAGE, ChatEvent::BLOCK_USER,
          ChatEvent::UNBLOCK_USER, ChatBlockClientEvent::BLOCK_CLIENT_CHANGED})
        QCOMPARE(EventBus::getInstance().subscriptionCount(type), 0);
    serverCall("receiveChat", chat("2", "late"));
    serverCall("removeChat", QVariantMap{{"chatId", "1"}});
    QCOMPARE(contents(m->chatList()), QStringList{"kept"}); // list and store stay
    // a reset makes a fresh model with an empty list on the new meeting
    StreamViewerModelLocator::reset();
    ChatViewPresentationModel* fresh = StreamViewerModelLocator::getChatViewPresentationModel();
    QVERIFY(fresh != m);
    QCOMPARE(fresh->chatList()->length(), 0);
    QCOMPARE(fresh->connection(), StreamViewerModelLocator::getNetConnection());
}

void TestChat::listUtilities() {
    ChatMessageList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char* text : {"a", "b", "c"}) {
        auto* message = new ChatMessage;
        message->setContent(text);
        QVERIFY(list.addItem(message));
    }
    QVERIFY(!list.addItem(list.at(0))); // an entry belongs to one list
    QVERIFY(!list.addItem(nullptr));
    QVERIFY(ListUtilities::hasPositionalGet(&list) && ListUtilities::hasPositionalRemove(&list));
    auto get = ListUtilities::getItemRetrievalFunction(QVariant::fromValue<QObject*>(&list));
    QCOMPARE(qobject_cast<ChatMessage*>(get(1).value<QObject*>())->content(), QString("b"));
    QVERIFY(!get(3).isValid());
    QVERIFY(!get(-1).isValid());
    auto remove = ListUtilities::getItemRemovalFunction(&list);
    QCOMPARE(qobject_cast<ChatMessage*>(remove(0).value<QObject*>())->content(), QString("a"));
    QVERIFY(!remove(9).isValid());
    QCOMPARE(list.length(), 2);

    // indexable lists: a copy for retrieval, the caller's array for removal
    QVariantList array{1, 2, 3};
    auto at = ListUtilities::getItemRetrievalFunction(QVariant(array));
    QCOMPARE(at(2).toInt(), 3);
    QVERIFY(!at(3).isValid());
    auto cut = ListUtilities::getItemRemovalFunction(array);
    QCOMPARE(cut(1).toList(), QVariantList{2});
    QCOMPARE(array, (QVariantList{1, 3}));
    QCOMPARE(cut(5).toList(), QVariantList());
    QCOMPARE(ListUtilities::getItemRetrievalFunction(QVariant(QStringList{"x", "y"}))(1).toString(),
             QString("y"));

    // any other item model: column 0 of its rows
    QStandardItemModel standard;
    standard.appendRow(new QStandardItem("first"));
    standard.appendRow(new QStandardItem("second"));
    QCOMPARE(ListUtilities::getItemRetrievalFunction(&standard)(1).toString(), QString("second"));
    QCOMPARE(ListUtilities::getItemRemovalFunction(&standard)(0).toString(), QString("first"));
    QCOMPARE(standard.rowCount(), 1);
    // something that is no list yields nothing
    QObject plain;
    QVERIFY(!ListUtilities::getItemRetrievalFunction(&plain)(0).isValid());
}

QTEST_GUILESS_MAIN(TestChat)
#include "tst_chat.moc"
