#include "control/event/ApplicationInitializeEvent.h"
#include "control/event/ChatBlockClientEvent.h"
#include "control/event/ChatEvent.h"
#include "control/event/ConnectionEvent.h"
#include "control/event/DataLoaderEvent.h"
#include "control/event/EndMeetingEvent.h"
#include "control/event/MeetMeterEvent.h"
#include "control/event/ParticipantEvent.h"
#include "control/event/PermissionChangeEvent.h"
#include "control/event/SetMousePositionServerEvent.h"
#include "control/event/SetVideoDimensionsFromServerEvent.h"
#include "control/event/StartDesktopNetStreamVideoEvent.h"
#include "control/event/ViewEvent.h"
#include "event/CommonEvent.h"
#include "utilities/logging/SimpleLogger.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <typeinfo>

using EventPtr = std::shared_ptr<AbstractCorvaniEvent>;
Q_DECLARE_METATYPE(EventPtr)

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The payload fields of an event by name, whatever its class.
QVariantMap payloadOf(const AbstractCorvaniEvent& e) {
    if (auto* c = dynamic_cast<const ChatEvent*>(&e)) return {{"chatObj", c->getChatObj()}};
    if (auto* d = dynamic_cast<const DataLoaderEvent*>(&e)) return {{"message", d->getMessage()}};
    if (auto* p = dynamic_cast<const ParticipantEvent*>(&e))
        return {{"uid", p->getUid()}, {"setPermission", p->getSetPermission()}};
    if (auto* v = dynamic_cast<const SetVideoDimensionsFromServerEvent*>(&e))
        return {{"width", v->getWidth()}, {"height", v->getHeight()}};
    if (auto* m = dynamic_cast<const SetMousePositionServerEvent*>(&e))
        return {{"x", m->getX()}, {"y", m->getY()}};
    if (auto* b = dynamic_cast<const ChatBlockClientEvent*>(&e)) return {{"isBlocked", b->getIsBlocked()}};
    if (auto* p = dynamic_cast<const PermissionChangeEvent*>(&e)) return {{"permission", p->getPermission()}};
    if (auto* m = dynamic_cast<const MeetMeterEvent*>(&e))
        return {{"value", m->getValue()}, {"percentVoting", m->getPercentVoting()}};
    return {};
}
} // namespace

class TestEvents : public QObject {
    Q_OBJECT
private slots:
    void identifiers_data();
    void identifiers();
    void popupClose();
    void constructorDefaults();
    void cloneKeepsClassIdentifierAndPayload_data();
    void cloneKeepsClassIdentifierAndPayload();
    void videoDimensionsFromSource_data();
    void videoDimensionsFromSource();
    void videoDimensionsAreLoggedOnce();
    void mousePositionFromSource_data();
    void mousePositionFromSource();
};

void TestEvents::identifiers_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ChatEvent::RECEIVE_CHAT_MESSAGE")
        << ChatEvent::RECEIVE_CHAT_MESSAGE
        << QStringLiteral("com.corvani.control.event.ChatEvent.ReceiveChatMessage");
    QTest::newRow("ChatEvent::DELETE_CHAT_MESSAGE")
        << ChatEvent::DELETE_CHAT_MESSAGE
        << QStringLiteral("com.corvani.control.event.ChatEvent.DeleteChatMessage");
    QTest::newRow("ChatEvent::REMOVE_CHAT_MESSAGE")
        << ChatEvent::REMOVE_CHAT_MESSAGE
        << QStringLiteral("com.corvani.control.event.ChatEvent.RemoveChatMessage");
    QTest::newRow("ChatEvent::BLOCK_USER")
        << ChatEvent::BLOCK_USER << QStringLiteral("com.corvani.control.event.ChatEvent.BlockUser");
    QTest::newRow("ChatEvent::UNBLOCK_USER")
        << ChatEvent::UNBLOCK_USER << QStringLiteral("com.corvani.control.event.ChatEvent.UnblockUser");
    QTest::newRow("ChatEvent::RECEIVE_CHAT_HISTORY")
        << ChatEvent::RECEIVE_CHAT_HISTORY
        << QStringLiteral("com.corvani.control.event.ChatEvent.ReceiveChatHistory");
    QTest::newRow("ChatEvent::CHAT_LIST_CHANGE")
        << ChatEvent::CHAT_LIST_CHANGE
        << QStringLiteral("com.corvani.control.event.ChatEvent.ChatListChange");
    QTest::newRow("ConnectionEvent::BANDWIDTH_DROP")
        << ConnectionEvent::BANDWIDTH_DROP
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.BandwidthDrop");
    QTest::newRow("ConnectionEvent::BANDWIDTH_RESTORE")
        << ConnectionEvent::BANDWIDTH_RESTORE
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.BandwidthRestore");
    QTest::newRow("ConnectionEvent::CLIENT_ID_SET")
        << ConnectionEvent::CLIENT_ID_SET
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.ClientIdSet");
    QTest::newRow("ConnectionEvent::NET_CONNECTION_CONNECTING")
        << ConnectionEvent::NET_CONNECTION_CONNECTING
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetConnectionConnecting");
    QTest::newRow("ConnectionEvent::NET_CONNECTION_ESTABLISHED")
        << ConnectionEvent::NET_CONNECTION_ESTABLISHED
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetConnectionEstablished");
    QTest::newRow("ConnectionEvent::NET_CONNECTION_FAIL")
        << ConnectionEvent::NET_CONNECTION_FAIL
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetConnectionFail");
    QTest::newRow("ConnectionEvent::NET_CONNECTION_FOUND")
        << ConnectionEvent::NET_CONNECTION_FOUND
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetConnectionFound");
    QTest::newRow("ConnectionEvent::NET_CONNECTION_LOST")
        << ConnectionEvent::NET_CONNECTION_LOST
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetConnectionLost");
    QTest::newRow("ConnectionEvent::NET_CONNECTION_TIMEOUT_INTERVAL")
        << ConnectionEvent::NET_CONNECTION_TIMEOUT_INTERVAL
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetConnectionTimeoutInterval");
    QTest::newRow("ConnectionEvent::NETSTREAM_PLAY_PUBLISH_NOTIFY")
        << ConnectionEvent::NETSTREAM_PLAY_PUBLISH_NOTIFY
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetStreamPlayPublishNotify");
    QTest::newRow("ConnectionEvent::NETSTREAM_PLAY_UNPUBLISH_NOTIFY")
        << ConnectionEvent::NETSTREAM_PLAY_UNPUBLISH_NOTIFY
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.NetStreamPlayUnpublishNotify");
    QTest::newRow("ConnectionEvent::UNPUBLISH_DESKTOP_STREAM_EVENT")
        << ConnectionEvent::UNPUBLISH_DESKTOP_STREAM_EVENT
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.Unpublish");
    QTest::newRow("ConnectionEvent::UNPUBLISH_WEBCAM_STREAM_EVENT")
        << ConnectionEvent::UNPUBLISH_WEBCAM_STREAM_EVENT
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.UnpublishWebCam");
    QTest::newRow("ConnectionEvent::WEBCAM_RUNNING")
        << ConnectionEvent::WEBCAM_RUNNING
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.WebcamRunning");
    QTest::newRow("ConnectionEvent::CLIENT_CONNECTIVITY_NOTIFY")
        << ConnectionEvent::CLIENT_CONNECTIVITY_NOTIFY
        << QStringLiteral("com.parlivolib.control.event.ConnectionEvent.CLIENT_CONNECTIVITY_NOTIFY");
    QTest::newRow("DataLoaderEvent::FAILURE_ID")
        << DataLoaderEvent::FAILURE_ID << QStringLiteral("com.corvani.control.event.FAILURE_ID");
    QTest::newRow("DataLoaderEvent::FAILURE_OTHER")
        << DataLoaderEvent::FAILURE_OTHER << QStringLiteral("com.corvani.control.event.FAILURE_OTHER");
    QTest::newRow("DataLoaderEvent::SUCCESS")
        << DataLoaderEvent::SUCCESS << QStringLiteral("com.corvani.control.event.SUCCESS");
    QTest::newRow("ParticipantEvent::PARTICIPANT_PERMISSION")
        << ParticipantEvent::PARTICIPANT_PERMISSION
        << QStringLiteral("com.corvani.control.event.ParticipantEvent.ParticipantPermission");
    QTest::newRow("ParticipantEvent::HOST_RESUME")
        << ParticipantEvent::HOST_RESUME
        << QStringLiteral("com.corvani.control.event.ParticipantEvent.HostResume");
    QTest::newRow("ParticipantEvent::LIST_CHANGE")
        << ParticipantEvent::LIST_CHANGE
        << QStringLiteral("com.corvani.control.event.ParticipantEvent.ListChange");
    QTest::newRow("ViewEvent::SHOW_CONFERENCE_AUDIO")
        << ViewEvent::SHOW_CONFERENCE_AUDIO
        << QStringLiteral("com.corvani.control.event.ViewEvent.ShowConferenceAudio");
    QTest::newRow("ViewEvent::HIDE_CONFERENCE_AUDIO")
        << ViewEvent::HIDE_CONFERENCE_AUDIO
        << QStringLiteral("com.corvani.control.event.ViewEvent.HideConferenceAudio");
    QTest::newRow("ViewEvent::SHOW_SHARING_APP_CONNECTED")
        << ViewEvent::SHOW_SHARING_APP_CONNECTED
        << QStringLiteral("com.corvani.control.event.ViewEvent.ShowSharingAppConnected");
    QTest::newRow("ViewEvent::SHOW_SHARING_APP_DISCONNECTED")
        << ViewEvent::SHOW_SHARING_APP_DISCONNECTED
        << QStringLiteral("com.corvani.control.event.ViewEvent.ShowSharingAppDisconnected");
    QTest::newRow("ViewEvent::SHOW_SCREEN_SHARING_STARTED")
        << ViewEvent::SHOW_SCREEN_SHARING_STARTED
        << QStringLiteral("com.corvani.control.event.ViewEvent.ShowScreenSharingStarted");
    QTest::newRow("ViewEvent::SHOW_SCREEN_SHARING_STOPPED")
        << ViewEvent::SHOW_SCREEN_SHARING_STOPPED
        << QStringLiteral("com.corvani.control.event.ViewEvent.ShowScreenSharingStopped");
    QTest::newRow("ViewEvent::SHOW_PARTICIPANTS_POD")
        << ViewEvent::SHOW_PARTICIPANTS_POD
        << QStringLiteral("com.corvani.control.event.ViewEvent.ShowParticipantsPod");
    QTest::newRow("ViewEvent::HIDE_PARTICIPANTS_POD")
        << ViewEvent::HIDE_PARTICIPANTS_POD
        << QStringLiteral("com.corvani.control.event.ViewEvent.HideParticipantsPod");
    QTest::newRow("ViewEvent::SHOW_RECORDING_STATE")
        << ViewEvent::SHOW_RECORDING_STATE
        << QStringLiteral("com.corvani.control.event.ViewEvent.ShowRecordingState");
    QTest::newRow("ViewEvent::SHOW_MUTE_STATE")
        << ViewEvent::SHOW_MUTE_STATE << QStringLiteral("com.corvani.control.event.ViewEvent.ShowMuteState");
    QTest::newRow("ViewEvent::SHOW_LOCK_STATE")
        << ViewEvent::SHOW_LOCK_STATE << QStringLiteral("com.corvani.control.event.ViewEvent.ShowLockState");
    QTest::newRow("ViewEvent::STATE_CHANGE")
        << ViewEvent::STATE_CHANGE << QStringLiteral("com.corvani.control.event.ViewEvent.StateChange");
    QTest::newRow("ApplicationInitializeEvent::EVENT")
        << ApplicationInitializeEvent::EVENT
        << QStringLiteral("com.corvani.control.event.ApplicationInitializeEvent");
    QTest::newRow("SetVideoDimensionsFromServerEvent::EVENT")
        << SetVideoDimensionsFromServerEvent::EVENT
        << QStringLiteral("com.corvani.control.event.SetVideoDimensionsFromServerEvent");
    QTest::newRow("StartDesktopNetStreamVideoEvent::EVENT")
        << StartDesktopNetStreamVideoEvent::EVENT
        << QStringLiteral("com.corvani.control.event.StartDesktopNetStreamVideoEvent");
    QTest::newRow("SetMousePositionServerEvent::EVENT")
        << SetMousePositionServerEvent::EVENT
        << QStringLiteral("com.corvani.control.event.SetMousePositionServerEvent");
    QTest::newRow("ChatBlockClientEvent::BLOCK_CLIENT_CHANGED")
        << ChatBlockClientEvent::BLOCK_CLIENT_CHANGED
        << QStringLiteral("com.corvani.control.event.ChatBlockClientEvent.BlockClientChanged");
    QTest::newRow("PermissionChangeEvent::EVENT")
        << PermissionChangeEvent::EVENT << QStringLiteral("com.corvani.control.event.PermissionChangeEvent");
    QTest::newRow("MeetMeterEvent::HOST_METER_EVENT")
        << MeetMeterEvent::HOST_METER_EVENT
        << QStringLiteral("com.corvani.control.event.MeetMeterEvent.HostMeterEvent");
    QTest::newRow("EndMeetingEvent::EVENT")
        << EndMeetingEvent::EVENT << QStringLiteral("com.corvani.control.event.EndMeetingEvent");
}

void TestEvents::identifiers() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestEvents::popupClose() {
    QCOMPARE(CommonEvent::POPUP_CLOSE, QStringLiteral("POPUP_CLOSE"));
    const CommonEvent event(CommonEvent::POPUP_CLOSE);
    QCOMPARE(event.type(), QStringLiteral("POPUP_CLOSE"));
    QVERIFY(!event.bubbles());
    QVERIFY(!event.cancelable());
}

void TestEvents::constructorDefaults() {
    const ChatEvent chat(ChatEvent::RECEIVE_CHAT_MESSAGE);
    QVERIFY(!chat.bubbles());
    QVERIFY(!chat.cancelable());
    QVERIFY(!chat.getChatObj().isValid());
    QVERIFY(!chat.data().isValid());

    const DataLoaderEvent loader(DataLoaderEvent::SUCCESS);
    QCOMPARE(loader.getMessage(), QStringLiteral(""));
    QVERIFY(!loader.cancelable());

    const ChatBlockClientEvent block(ChatBlockClientEvent::BLOCK_CLIENT_CHANGED);
    QCOMPARE(block.getIsBlocked(), false);

    const MeetMeterEvent meter(MeetMeterEvent::HOST_METER_EVENT);
    QCOMPARE(meter.getValue(), 0.0);
    QCOMPARE(meter.getPercentVoting(), 0.0);

    const ParticipantEvent list(ParticipantEvent::LIST_CHANGE, "", "");
    QVERIFY(!list.bubbles());
    QVERIFY(!list.cancelable());
    const ParticipantEvent permission(ParticipantEvent::PARTICIPANT_PERMISSION, "0", "participant", true,
                                      true);
    QVERIFY(permission.bubbles());
    QVERIFY(permission.cancelable());

    QCOMPARE(EndMeetingEvent().type(), EndMeetingEvent::EVENT);
    QCOMPARE(ApplicationInitializeEvent().type(), ApplicationInitializeEvent::EVENT);
    QCOMPARE(StartDesktopNetStreamVideoEvent().type(), StartDesktopNetStreamVideoEvent::EVENT);
    QCOMPARE(SetVideoDimensionsFromServerEvent(QVariantMap{}).type(),
             SetVideoDimensionsFromServerEvent::EVENT);
    QCOMPARE(SetMousePositionServerEvent(QVariantMap{}).type(), SetMousePositionServerEvent::EVENT);
    QCOMPARE(PermissionChangeEvent(PermissionChangeEvent::EVENT, "host").type(),
             PermissionChangeEvent::EVENT);
    QVERIFY(!ViewEvent(ViewEvent::STATE_CHANGE).cancelable());
    QVERIFY(!ConnectionEvent(ConnectionEvent::NET_CONNECTION_LOST).bubbles());
}

void TestEvents::cloneKeepsClassIdentifierAndPayload_data() {
    QTest::addColumn<EventPtr>("event");
    const QVariantMap chat{{"chatId", "c1"}, {"text", "hello"}};
    QTest::newRow("ChatEvent") << EventPtr(
        new ChatEvent(ChatEvent::RECEIVE_CHAT_HISTORY, true, true, QVariantList{chat, chat}));
    auto countdown = std::make_shared<ConnectionEvent>(ConnectionEvent::NET_CONNECTION_TIMEOUT_INTERVAL);
    countdown->setData(QStringLiteral("Reconnecting in 4"));
    QTest::newRow("ConnectionEvent") << EventPtr(countdown);
    auto loader = std::make_shared<DataLoaderEvent>(DataLoaderEvent::FAILURE_ID);
    loader->message = QStringLiteral("Meeting not found");
    QTest::newRow("DataLoaderEvent") << EventPtr(loader);
    QTest::newRow("ApplicationInitializeEvent") << EventPtr(new ApplicationInitializeEvent);
    QTest::newRow("ParticipantEvent") << EventPtr(
        new ParticipantEvent(ParticipantEvent::PARTICIPANT_PERMISSION, "0", "participant", true, true));
    QTest::newRow("ViewEvent") << EventPtr(new ViewEvent(ViewEvent::SHOW_MUTE_STATE, false, true));
    QTest::newRow("SetVideoDimensionsFromServerEvent")
        << EventPtr(new SetVideoDimensionsFromServerEvent({{"width", 1024}, {"height", 768}}));
    QTest::newRow("StartDesktopNetStreamVideoEvent") << EventPtr(new StartDesktopNetStreamVideoEvent);
    QTest::newRow("SetMousePositionServerEvent")
        << EventPtr(new SetMousePositionServerEvent({{"x", 250}, {"y", 750.5}}));
    QTest::newRow("ChatBlockClientEvent")
        << EventPtr(new ChatBlockClientEvent(ChatBlockClientEvent::BLOCK_CLIENT_CHANGED, false, false, true));
    QTest::newRow("PermissionChangeEvent")
        << EventPtr(new PermissionChangeEvent(PermissionChangeEvent::EVENT, "presenter"));
    QTest::newRow("MeetMeterEvent") << EventPtr(
        new MeetMeterEvent(MeetMeterEvent::HOST_METER_EVENT, false, false, 3.5, 42));
    QTest::newRow("EndMeetingEvent") << EventPtr(new EndMeetingEvent);
}

void TestEvents::cloneKeepsClassIdentifierAndPayload() {
    QFETCH(EventPtr, event);
    // A cancelled, stopped original still gives a fresh copy.
    event->preventDefault();
    event->stopImmediatePropagation();

    const std::unique_ptr<AbstractCorvaniEvent> copy = event->clone();
    QVERIFY(copy);
    QVERIFY(copy.get() != event.get());
    QCOMPARE(QByteArray(typeid(*copy).name()), QByteArray(typeid(*event).name()));
    QCOMPARE(copy->type(), event->type());
    QCOMPARE(copy->bubbles(), event->bubbles());
    QCOMPARE(copy->cancelable(), event->cancelable());
    QCOMPARE(copy->data(), event->data());
    const QVariantMap payload = payloadOf(*event);
    QCOMPARE(payloadOf(*copy), payload);
    QVERIFY(!copy->isDefaultPrevented());
    QVERIFY(!copy->isImmediatePropagationStopped());
    // Clones are themselves clonable into the same class.
    QCOMPARE(QByteArray(typeid(*copy->clone()).name()), QByteArray(typeid(*event).name()));
}

void TestEvents::videoDimensionsFromSource_data() {
    QTest::addColumn<QVariantMap>("source");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::newRow("width and height") << QVariantMap{{"width", 1024}, {"height", 768}} << 1024.0 << 768.0;
    QTest::newRow("zero width falls back")
        << QVariantMap{{"width", 0}, {"shareScreenWidth", 640}, {"height", 480}} << 640.0 << 480.0;
    QTest::newRow("missing fields fall back")
        << QVariantMap{{"shareScreenWidth", 800}, {"shareScreenHeight", 600}} << 800.0 << 600.0;
    QTest::newRow("neither field") << QVariantMap{} << NaN << NaN;
    QTest::newRow("zero without fallback") << QVariantMap{{"width", 0}, {"height", 0}} << NaN << NaN;
    QTest::newRow("primary wins over fallback") << QVariantMap{{"width", 1280},
                                                               {"shareScreenWidth", 640},
                                                               {"height", 720},
                                                               {"shareScreenHeight", 480}}
                                                << 1280.0 << 720.0;
    QTest::newRow("texts converted") << QVariantMap{{"width", " 1024 "}, {"height", "0x300"}} << 1024.0
                                     << 768.0;
    QTest::newRow("junk text falls back")
        << QVariantMap{{"width", "wide"}, {"shareScreenWidth", "320"}, {"height", 200}} << 320.0 << 200.0;
    QTest::newRow("null is zero, falls back")
        << QVariantMap{{"width", QVariant::fromValue(nullptr)}, {"shareScreenWidth", 500}, {"height", 1}}
        << 500.0 << 1.0;
    QTest::newRow("fallback junk is NaN")
        << QVariantMap{{"shareScreenWidth", "x"}, {"height", 2}} << NaN << 2.0;
}

void TestEvents::videoDimensionsFromSource() {
    QFETCH(QVariantMap, source);
    QFETCH(double, width);
    QFETCH(double, height);
    const SetVideoDimensionsFromServerEvent event(source);
    if (std::isnan(width))
        QVERIFY(std::isnan(event.getWidth()));
    else
        QCOMPARE(event.getWidth(), width);
    if (std::isnan(height))
        QVERIFY(std::isnan(event.getHeight()));
    else
        QCOMPARE(event.getHeight(), height);
}

void TestEvents::videoDimensionsAreLoggedOnce() {
    SimpleLogger::resetForTests();
    const SetVideoDimensionsFromServerEvent event(
        QVariantMap{{"width", 0}, {"shareScreenWidth", 640}, {"height", 480}});
    QCOMPARE(SimpleLogger::messages.size(), 1);
    const QString line = SimpleLogger::messages.last();
    QVERIFY2(line.contains(QStringLiteral("\"width\":640")) &&
                 line.contains(QStringLiteral("\"height\":480")),
             qPrintable(line));
    // A copy carries the pair without logging it again.
    const auto copy = event.clone();
    QCOMPARE(SimpleLogger::messages.size(), 1);
}

void TestEvents::mousePositionFromSource_data() {
    QTest::addColumn<QVariantMap>("source");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::newRow("numbers") << QVariantMap{{"x", 500}, {"y", 250.5}} << 500.0 << 250.5;
    QTest::newRow("zero is kept") << QVariantMap{{"x", 0}, {"y", 0}} << 0.0 << 0.0;
    QTest::newRow("texts") << QVariantMap{{"x", "12"}, {"y", "1e2"}} << 12.0 << 100.0;
    QTest::newRow("missing") << QVariantMap{{"x", 3}} << 3.0 << NaN;
    QTest::newRow("junk") << QVariantMap{{"x", "left"}, {"y", QVariantList{}}} << NaN << NaN;
}

void TestEvents::mousePositionFromSource() {
    QFETCH(QVariantMap, source);
    QFETCH(double, x);
    QFETCH(double, y);
    const SetMousePositionServerEvent event(source);
    if (std::isnan(x))
        QVERIFY(std::isnan(event.getX()));
    else
        QCOMPARE(event.getX(), x);
    if (std::isnan(y))
        QVERIFY(std::isnan(event.getY()));
    else
        QCOMPARE(event.getY(), y);
}

QTEST_GUILESS_MAIN(TestEvents)
#include "tst_events.moc"
