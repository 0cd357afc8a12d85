#include "control/EventBus.h"
#include "control/event/ChatBlockClientEvent.h"
#include "control/event/ChatEvent.h"
#include "control/event/ConnectionEvent.h"
#include "control/event/EndMeetingEvent.h"
#include "control/event/MeetMeterEvent.h"
#include "control/event/ParticipantEvent.h"
#include "control/event/PermissionChangeEvent.h"
#include "control/event/SetVideoDimensionsFromServerEvent.h"
#include "control/event/StartDesktopNetStreamVideoEvent.h"
#include "control/event/ViewEvent.h"
#include "net/NetConnectionClient.h"
#include "platform/Browser.h"
#include "rtmp/client/ClientObjectDispatch.h"
#include "utilities/ParametersManager.h"
#include "utilities/logging/SimpleLogger.h"

#include <QtTest>

namespace {

// Every event the client may raise, in order, as "Name[payload]".
class Recorder : public QObject {
public:
    Recorder() {
        const QStringList types{ConnectionEvent::CLIENT_ID_SET,
                                ConnectionEvent::CLIENT_CONNECTIVITY_NOTIFY,
                                ConnectionEvent::UNPUBLISH_DESKTOP_STREAM_EVENT,
                                ConnectionEvent::UNPUBLISH_WEBCAM_STREAM_EVENT,
                                ConnectionEvent::WEBCAM_RUNNING,
                                StartDesktopNetStreamVideoEvent::EVENT,
                                SetVideoDimensionsFromServerEvent::EVENT,
                                ViewEvent::SHOW_CONFERENCE_AUDIO,
                                ViewEvent::SHOW_SHARING_APP_CONNECTED,
                                ViewEvent::SHOW_SHARING_APP_DISCONNECTED,
                                ViewEvent::SHOW_SCREEN_SHARING_STARTED,
                                ViewEvent::SHOW_SCREEN_SHARING_STOPPED,
                                ViewEvent::SHOW_RECORDING_STATE,
                                ViewEvent::SHOW_MUTE_STATE,
                                ViewEvent::SHOW_LOCK_STATE,
                                PermissionChangeEvent::EVENT,
                                ParticipantEvent::PARTICIPANT_PERMISSION,
                                EndMeetingEvent::EVENT,
                                ChatEvent::RECEIVE_CHAT_MESSAGE,
                                ChatEvent::RECEIVE_CHAT_HISTORY,
                                ChatEvent::REMOVE_CHAT_MESSAGE,
                                ChatBlockClientEvent::BLOCK_CLIENT_CHANGED,
                                MeetMeterEvent::HOST_METER_EVENT};
        for (const QString& t : types)
            EventBus::getInstance().subscribe(t, this,
                                              [this](AbstractCorvaniEvent& e) { seen << describe(e); });
    }
    static QString describe(AbstractCorvaniEvent& e) {
        QString name = e.type().section('.', -1);
        if (auto* d = dynamic_cast<SetVideoDimensionsFromServerEvent*>(&e))
            return name + QStringLiteral("[%1x%2]").arg(d->width).arg(d->height);
        if (auto* p = dynamic_cast<PermissionChangeEvent*>(&e)) return name + "[" + p->permission + "]";
        if (auto* p = dynamic_cast<ParticipantEvent*>(&e))
            return name + QStringLiteral("[%1,%2,%3,%4]")
                              .arg(p->uid, p->setPermission)
                              .arg(e.bubbles())
                              .arg(e.cancelable());
        if (auto* c = dynamic_cast<ChatBlockClientEvent*>(&e))
            return name + QStringLiteral("[%1]").arg(c->isBlocked);
        if (auto* m = dynamic_cast<MeetMeterEvent*>(&e))
            return name + QStringLiteral("[%1,%2]").arg(m->value).arg(m->percentVoting);
        if (auto* c = dynamic_cast<ChatEvent*>(&e))
            return name + "[" +
                   QString::fromUtf8(QJsonDocument::fromVariant(c->chatObj).toJson(QJsonDocument::Compact)) +
                   "]";
        return name;
    }
    QStringList seen;
};

} // namespace

class TestNetConnectionClient : public QObject {
    Q_OBJECT
private slots:
    void serverCalls_data();
    void serverCalls();
    void clientIdSetBeforeListenersRun();
    void clientIdText_data();
    void clientIdText();
    void bandwidth_data();
    void bandwidth();
    void meetingFullRedirect();
    void unknownMethodIsNotReachable();
};

void TestNetConnectionClient::serverCalls_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QVariant>("answer");
    QTest::newRow("ping") << "onClientConnectivityCheck" << QVariantList{}
                          << QStringList{"CLIENT_CONNECTIVITY_NOTIFY"} << QVariant();
    QTest::newRow("bw check") << "onBWCheck" << QVariantList{1, 2} << QStringList{} << QVariant(0);
    QTest::newRow("_onbwdone echoes")
        << "_onbwdone" << QVariantList{1, 2} << QStringList{} << QVariant(QVariantList{1, 2});
    QTest::newRow("start desktop") << "startDesktopStream" << QVariantList{}
                                   << QStringList{"StartDesktopNetStreamVideoEvent"} << QVariant();
    QTest::newRow("dimensions") << "incomingDimensions" << QVariantList{1280, 800}
                                << QStringList{"SetVideoDimensionsFromServerEvent[1280x800]"} << QVariant();
    QTest::newRow("state desktopOn")
        << "onServerStateUpdate"
        << QVariantList{QVariantMap{{"desktopOn", true}, {"width", 1280}, {"height", 800}}}
        << QStringList{"StartDesktopNetStreamVideoEvent", "SetVideoDimensionsFromServerEvent[1280x800]"}
        << QVariant();
    QTest::newRow("state shareScreen size")
        << "onServerStateUpdate"
        << QVariantList{QVariantMap{{"desktopOn", 1}, {"shareScreenWidth", 640}, {"shareScreenHeight", 480}}}
        << QStringList{"StartDesktopNetStreamVideoEvent", "SetVideoDimensionsFromServerEvent[640x480]"}
        << QVariant();
    QTest::newRow("state recording only")
        << "onServerStateUpdate"
        << QVariantList{QVariantMap{{"desktopOn", false}, {"currentlyRecording", true}}}
        << QStringList{"ShowRecordingState"} << QVariant();
    QTest::newRow("state all flags in order") << "onServerStateUpdate"
                                              << QVariantList{QVariantMap{{"conferenceLineLocked", "y"},
                                                                          {"conferenceLineMuted", 1},
                                                                          {"currentlyRecording", true},
                                                                          {"webCamOn", true},
                                                                          {"desktopOn", true},
                                                                          {"width", 1},
                                                                          {"height", 2}}}
                                              << QStringList{"StartDesktopNetStreamVideoEvent",
                                                             "SetVideoDimensionsFromServerEvent[1x2]",
                                                             "WebcamRunning",
                                                             "ShowRecordingState",
                                                             "ShowMuteState",
                                                             "ShowLockState"}
                                              << QVariant();
    QTest::newRow("state falsy flags")
        << "onServerStateUpdate"
        << QVariantList{QVariantMap{{"desktopOn", 0}, {"webCamOn", ""}, {"currentlyRecording", false}}}
        << QStringList{} << QVariant();
    QTest::newRow("state absent") << "onServerStateUpdate" << QVariantList{} << QStringList{} << QVariant();
    QTest::newRow("unpublishme") << "unpublishme" << QVariantList{} << QStringList{"Unpublish"} << QVariant();
    QTest::newRow("unpublishcamera") << "unpublishcamera" << QVariantList{} << QStringList{"UnpublishWebCam"}
                                     << QVariant();
    QTest::newRow("webcamOn") << "webcamOn" << QVariantList{} << QStringList{"WebcamRunning"} << QVariant();
    QTest::newRow("conference audio")
        << "activateConferenceAudio" << QVariantList{} << QStringList{"ShowConferenceAudio"} << QVariant();
    QTest::newRow("share app on") << "shareAppConnected" << QVariantList{}
                                  << QStringList{"ShowSharingAppConnected"} << QVariant();
    QTest::newRow("share app off") << "shareAppDisconnected" << QVariantList{}
                                   << QStringList{"ShowSharingAppDisconnected"} << QVariant();
    QTest::newRow("sharing started") << "sharingStarted" << QVariantList{}
                                     << QStringList{"ShowScreenSharingStarted"} << QVariant();
    QTest::newRow("sharing stopped") << "sharingStopped" << QVariantList{}
                                     << QStringList{"ShowScreenSharingStopped"} << QVariant();
    QTest::newRow("permission") << "permissionUpdated" << QVariantList{"presenter"}
                                << QStringList{"PermissionChangeEvent[presenter]"} << QVariant();
    QTest::newRow("resume host sharing")
        << "resumeHostSharing" << QVariantList{} << QStringList{"ParticipantPermission[0,participant,1,1]"}
        << QVariant();
    QTest::newRow("end meeting") << "endMeeting" << QVariantList{} << QStringList{"EndMeetingEvent"}
                                 << QVariant();
    QTest::newRow("chat") << "receiveChat" << QVariantList{QVariantMap{{"chatId", "x1"}}}
                          << QStringList{R"(ReceiveChatMessage[{"chatId":"x1"}])"} << QVariant();
    QTest::newRow("history") << "receiveChatHistory"
                             << QVariantList{QVariantList{QVariantMap{{"chatId", "a"}}}}
                             << QStringList{R"(ReceiveChatHistory[[{"chatId":"a"}]])"} << QVariant();
    QTest::newRow("remove chat") << "removeChat" << QVariantList{QVariantMap{{"chatId", "a"}}}
                                 << QStringList{R"(RemoveChatMessage[{"chatId":"a"}])"} << QVariant();
    QTest::newRow("chat blocked") << "setChatBlocked" << QVariantList{true}
                                  << QStringList{"BlockClientChanged[1]"} << QVariant();
    QTest::newRow("meter") << "setHostMeterValue" << QVariantList{3, 40}
                           << QStringList{"HostMeterEvent[3,40]"} << QVariant();
    for (const char* ignored : {"close", "setUserName", "sendKeyFrameOnDemand", "stopDesktopStream",
                                "onStateSOServerSideUpdate", "startWebCamStream", "stopWebCamStream"})
        QTest::newRow(ignored) << ignored << QVariantList{"any", 1} << QStringList{} << QVariant();
    // A call with more or fewer arguments than the method names still does its work.
    QTest::newRow("client id with an extra argument")
        << "setClientId" << QVariantList{"c1", "extra"} << QStringList{"ClientIdSet"} << QVariant();
    QTest::newRow("chat with an extra argument")
        << "receiveChat" << QVariantList{QVariantMap{{"chatId", "x1"}}, 7}
        << QStringList{R"(ReceiveChatMessage[{"chatId":"x1"}])"} << QVariant();
    QTest::newRow("chat blocked with an extra argument")
        << "setChatBlocked" << QVariantList{true, "x"} << QStringList{"BlockClientChanged[1]"} << QVariant();
    QTest::newRow("chat blocked without argument")
        << "setChatBlocked" << QVariantList{} << QStringList{"BlockClientChanged[0]"} << QVariant();
    // an undefined height is not a number, as the event reads it
    QTest::newRow("dimensions without height")
        << "incomingDimensions" << QVariantList{640}
        << QStringList{"SetVideoDimensionsFromServerEvent[640xnan]"} << QVariant();
    QTest::newRow("permission without argument")
        << "permissionUpdated" << QVariantList{} << QStringList{"PermissionChangeEvent[]"} << QVariant();
    QTest::newRow("meter with three arguments")
        << "setHostMeterValue" << QVariantList{3, 40, 5} << QStringList{"HostMeterEvent[3,40]"} << QVariant();
    QTest::newRow("msgFromSrvr") << "msgFromSrvr" << QVariantList{"hello"} << QStringList{} << QVariant();
    QTest::newRow("onMetaData") << "onMetaData" << QVariantList{QVariantMap{{"a", 1}}} << QStringList{}
                                << QVariant();
}

void TestNetConnectionClient::serverCalls() {
    QFETCH(QString, method);
    QFETCH(QVariantList, args);
    QFETCH(QStringList, events);
    QFETCH(QVariant, answer);
    NetConnectionClient client;
    Recorder recorder;
    const rtmp::ClientCallResult r = rtmp::invokeClientMethod(&client, method, args);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QStringList expected;
    for (const QString& e : events)
        expected << e;
    // identifiers are qualified; compare by their last part
    QCOMPARE(recorder.seen, expected);
    if (answer.isValid()) QCOMPARE(r.value, answer);
}

void TestNetConnectionClient::clientIdSetBeforeListenersRun() {
    NetConnectionClient client;
    QString seenInListener;
    QObject subscriber;
    EventBus::getInstance().subscribe(ConnectionEvent::CLIENT_ID_SET, &subscriber,
                                      [&](AbstractCorvaniEvent&) { seenInListener = client.clientId(); });
    QVERIFY(!client.hasClientId());
    QVERIFY(rtmp::invokeClientMethod(&client, "setClientId", {"c7"}).ok());
    QCOMPARE(seenInListener, QString("c7"));
}

void TestNetConnectionClient::clientIdText_data() {
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("clientId");
    QTest::newRow("text") << QVariantList{"c7"} << "c7";
    QTest::newRow("whole number as a double") << QVariantList{100000.0} << "100000";
    QTest::newRow("large whole number") << QVariantList{123456789012.0} << "123456789012";
    QTest::newRow("integer") << QVariantList{100000} << "100000";
    QTest::newRow("fraction") << QVariantList{2.5} << "2.5";
    QTest::newRow("with an extra argument") << QVariantList{"c1", "extra"} << "c1";
}

void TestNetConnectionClient::clientIdText() {
    QFETCH(QVariantList, args);
    QFETCH(QString, clientId);
    NetConnectionClient client;
    const rtmp::ClientCallResult r = rtmp::invokeClientMethod(&client, "setClientId", args);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QVERIFY(client.hasClientId());
    QCOMPARE(client.clientId(), clientId);
}

void TestNetConnectionClient::bandwidth_data() {
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<double>("recorded"); // NaN: nothing recorded
    const double none = std::nan("");
    QTest::newRow("0 and 512") << QVariantList{0, 512} << 512.0;
    QTest::newRow("300 and 5") << QVariantList{300, 5} << 300.0;
    QTest::newRow("no argument") << QVariantList{} << none;
    QTest::newRow("single 0") << QVariantList{0} << none;
    QTest::newRow("NaN then last") << QVariantList{"x", 1, 64} << 64.0;
    QTest::newRow("negative") << QVariantList{-5} << none;
}

void TestNetConnectionClient::bandwidth() {
    QFETCH(QVariantList, args);
    QFETCH(double, recorded);
    NetConnectionClient client;
    QVERIFY(rtmp::invokeClientMethod(&client, "onBWDone", args).ok());
    if (std::isnan(recorded)) {
        QVERIFY(std::isnan(client.lastBandwidth()));
        QVERIFY(std::isnan(client.lastBandwidthTime()));
    } else {
        QCOMPARE(client.lastBandwidth(), recorded);
        QVERIFY(client.lastBandwidthTime() > 1.6e12);
        // a later report without a positive figure leaves it in place
        QVERIFY(rtmp::invokeClientMethod(&client, "onBWDone", {0}).ok());
        QCOMPARE(client.lastBandwidth(), recorded);
    }
}

void TestNetConnectionClient::meetingFullRedirect() {
    QStringList opened;
    platform::Browser::setOpener([&](const QUrl& u) {
        opened << u.toString();
        return true;
    });
    NetConnectionClient client;
    ParametersManager::resetForTests();
    QVERIFY(rtmp::invokeClientMethod(&client, "meetingFullRedirect", {}).ok());
    QVERIFY(opened.isEmpty()); // an empty address opens nothing
    ParametersManager::params().insert("roomFullURL", "https://www.parlivo.example/full");
    QVERIFY(rtmp::invokeClientMethod(&client, "meetingFullRedirect", {}).ok());
    ParametersManager::params().insert("roomFullURL", "javascript:alert(1)");
    QVERIFY(rtmp::invokeClientMethod(&client, "meetingFullRedirect", {}).ok());
    QCOMPARE(opened, QStringList{"https://www.parlivo.example/full"});
    platform::Browser::setOpener({});
}

void TestNetConnectionClient::unknownMethodIsNotReachable() {
    NetConnectionClient client;
    QVERIFY(!rtmp::hasClientMethod(&client, "deleteLater"));
    QVERIFY(!rtmp::hasClientMethod(&client, "notAMethod"));
    QVERIFY(!rtmp::invokeClientMethod(&client, "notAMethod", {}).ok());
}

QTEST_GUILESS_MAIN(TestNetConnectionClient)
#include "tst_netconnectionclient.moc"
