#include "ModelsFixture.h"

#include "control/event/ConnectionEvent.h"
#include "control/event/SetMousePositionServerEvent.h"
#include "control/event/SetVideoDimensionsFromServerEvent.h"
#include "control/event/ViewEvent.h"
#include "media/VideoDecoder.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "model/presentation/PresenterViewStates.h"
#include "platform/Browser.h"
#include "platform/Settings.h"
#include "rtmp/client/RemoteSharedObject.h"
#include "utilities/JoinTiming.h"
#include "utilities/VoipMananger.h"
#include "utilities/logging/SimpleLogger.h"

#include <QtTest>

using testsupport::kMeetingApp;
using testsupport::PipeNetwork;
using testsupport::settle;

namespace {

MainViewPresentationModel* model() {
    return StreamViewerModelLocator::getMainViewPresentationModel();
}

// A model for the settings in `extra`, its meeting connected to `net` (unless it is unreachable).
MainViewPresentationModel* start(const QString& extra = QString()) {
    testsupport::meetingParameters(extra);
    MainViewPresentationModel* m = model();
    settle();
    return m;
}

void assignClientId(PipeNetwork& net, const QString& id) {
    net.clientOf(kMeetingApp)->call(QStringLiteral("setClientId"), {rtmp::AmfValue(id)});
    settle();
}

// A screen video key frame of one 16x16 block in `color` (blue, green, red bytes).
QByteArray screenVideoKeyFrame(uchar b, uchar g, uchar r) {
    QByteArray pixels;
    for (int i = 0; i < 16 * 16; ++i)
        pixels.append(char(b)).append(char(g)).append(char(r));
    const QByteArray zlib = qCompress(pixels).mid(4); // without Qt's length prefix
    QByteArray body;
    body.append(char(0x13));                  // key frame, screen video
    body.append(char(0x00)).append(char(16)); // 16-pixel blocks, 16 wide
    body.append(char(0x00)).append(char(16)); // 16-pixel blocks, 16 high
    body.append(char(zlib.size() >> 8)).append(char(zlib.size() & 0xff));
    return body + zlib;
}

} // namespace

class TestMainView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void participantsPod_data();
    void participantsPod();
    void leftSidePodBox_data();
    void leftSidePodBox();
    void configuration_data();
    void configuration();
    void canRecord_data();
    void canRecord();
    void endMeetingRedirect_data();
    void endMeetingRedirect();
    void presenterViewStates_data();
    void presenterViewStates();
    void roleTestsReadAtEachCall();

    void commandArgumentOrders_data();
    void commandArgumentOrders();
    void commandsCarryNullBeforeClientId();
    void resultHandlerGetsTheAnswer();
    void commandsDroppedWhenNotConnected();
    void shareId_data();
    void shareId();

    void observableFieldsNotify();
    void dispatcherOrderAndLifetime();
    void launchMeetingHostApplication_data();
    void launchMeetingHostApplication();
    void fullScreen();
    void cameraState();
    void connectionAccess();
    void voipPassThrough();

    void sizeBeforeAndAfterRecords();
    void dataRecords_data();
    void dataRecords();
    void publishNotifyAndPlayingState();
    void statusHandlerIgnoresErrors_data();
    void statusHandlerIgnoresErrors();
    void mouseCursorVisibility();
    void audioStream();
    void setVolumeWithoutAudioStream();
    void destroyReleasesStreamsAndSubscriptions();
    void firstPictureOfJoinLogged();

private:
    std::unique_ptr<platform::VirtualClock> clock_;
    std::unique_ptr<PipeNetwork> net_;
    QStringList opened_;
};

void TestMainView::init() {
    clock_ = std::make_unique<platform::VirtualClock>();
    net_ = std::make_unique<PipeNetwork>();
    opened_.clear();
    platform::Browser::setOpener([this](const QUrl& url) {
        opened_ << QString::fromLatin1(url.toEncoded());
        return true;
    });
    SimpleLogger::resetForTests();
    VoipMananger::resetForTests();
    VoipMananger::setMicrophoneFactory([] { return nullptr; });
}

void TestMainView::cleanup() {
    StreamViewerModelLocator::destroy();
    settle();
    VoipMananger::resetForTests();
    VoipMananger::setMicrophoneFactory({});
    MainViewPresentationModel::setDisplayHook({});
    platform::Browser::setOpener({});
    rtmp::MediaConnection::setDefaultObjectEncoding(rtmp::MediaConnection::Encoding::Amf3);
    net_.reset();
    settle();
    clock_.reset();
}

// ---- configuration ----

void TestMainView::participantsPod_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("tabs");
    QTest::addColumn<bool>("collapse");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("participants");
    QTest::addColumn<bool>("chatList");
    QTest::addColumn<bool>("participantList");
    QTest::newRow("both") << "chatEnabled=true&participantListVisible=true" << true << false << QString()
                          << true << false << true;
    QTest::newRow("neither") << "chatEnabled=false&participantListVisible=false" << false << false
                             << QString() << false << false << false;
    QTest::newRow("absent") << "" << false << false << QString() << false << false << false;
    QTest::newRow("chat only") << "chatEnabled=true&participantListVisible=false" << false << true << "CHAT"
                               << false << true << true;
    QTest::newRow("list only") << "chatEnabled=false&participantListVisible=true" << false << true
                               << "PARTICIPANTS" << true << false << true;
}

void TestMainView::participantsPod() {
    QFETCH(QString, query);
    QFETCH(bool, tabs);
    QFETCH(bool, collapse);
    QFETCH(QString, text);
    QFETCH(bool, participants);
    QFETCH(bool, chatList);
    QFETCH(bool, participantList);
    MainViewPresentationModel* m = start(query);
    QCOMPARE(m->participantTabsVisible(), tabs);
    QCOMPARE(m->participantCollapseButtonVisible(), collapse);
    QCOMPARE(m->participantCollapseButtonText(), text);
    QCOMPARE(m->participantCollapseButtonText().isNull(), text.isNull()); // "not set" stays none
    QCOMPARE(m->isParticipantsVisible(), participants);
    QCOMPARE(m->isChatListVisible(), chatList);
    QCOMPARE(m->isParticipantListVisible(), participantList);
    // read once: a later change of the parameters waits for the next model
    ParametersManager::params().insert(QStringLiteral("chatEnabled"), QStringLiteral("true"));
    ParametersManager::params().insert(QStringLiteral("participantListVisible"), QStringLiteral("true"));
    QCOMPARE(m->participantTabsVisible(), tabs);
    StreamViewerModelLocator::reset();
    QVERIFY(model()->participantTabsVisible());
}

void TestMainView::leftSidePodBox_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("hideWhiteBar");
    QTest::addColumn<bool>("visible");
    QTest::newRow("participant, bar hidden") << "participant"
                                             << "true" << false;
    QTest::newRow("participant, bar shown") << "participant"
                                            << "false" << true;
    QTest::newRow("participant, absent") << "participant"
                                         << "" << true;
    QTest::newRow("presenter, bar hidden") << "presenter"
                                           << "true" << false;
    QTest::newRow("host, bar hidden") << "host"
                                      << "true" << true;
    QTest::newRow("host, bar shown") << "host"
                                     << "false" << true;
}

void TestMainView::leftSidePodBox() {
    QFETCH(QString, mode);
    QFETCH(QString, hideWhiteBar);
    QFETCH(bool, visible);
    MainViewPresentationModel* m =
        start("meetingMode=" + mode +
              (hideWhiteBar.isEmpty() ? QString() : "&hideWhiteBarForNonHost=" + hideWhiteBar));
    QCOMPARE(m->isLeftSidePodBoxVisible(), visible);
}

void TestMainView::configuration_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("bufferTime");
    QTest::addColumn<double>("audioBuffer");
    QTest::addColumn<double>("quality");
    QTest::newRow("absent") << "" << 0 << 0.1 << 80.0;
    QTest::newRow("fraction cut")
        << "desktopStreamBufferTime=2.9&conferenceAudioBufferTime=0.5&webcamQuality=60" << 2 << 0.5 << 60.0;
    QTest::newRow("below one") << "desktopStreamBufferTime=0.99" << 0 << 0.1 << 80.0;
    QTest::newRow("not a number") << "desktopStreamBufferTime=soon" << 0 << 0.1 << 80.0;
    QTest::newRow("huge") << "desktopStreamBufferTime=1e300" << 3600 << 0.1 << 80.0;
}

void TestMainView::configuration() {
    QFETCH(QString, query);
    QFETCH(int, bufferTime);
    QFETCH(double, audioBuffer);
    QFETCH(double, quality);
    MainViewPresentationModel* m = start(query + "&desktopStream=desk&audioStream=aud&webcamWidth=320");
    QCOMPARE(m->bufferTime(), bufferTime);
    QCOMPARE(m->conferenceAudioBufferTime(), audioBuffer);
    QCOMPARE(m->cameraQuality(), quality);
    QCOMPARE(m->desktopStreamPath(), QString("desk"));
    QCOMPARE(m->audioStreamPath(), QString("aud"));
    QCOMPARE(m->cameraWidth(), 320.0);
    QVERIFY(std::isnan(m->cameraHeight()));
    QVERIFY(m->helpLink().endsWith("/meeting/help/"));
    QVERIFY(!m->isCameraPlaying());
}

void TestMainView::canRecord_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("expected");
    QTest::newRow("yes") << "canRecord=yes" << true;
    QTest::newRow("Yes") << "canRecord=Yes" << false;
    QTest::newRow("YES") << "canRecord=YES" << false;
    QTest::newRow("true") << "canRecord=true" << false;
    QTest::newRow("yes and blank") << "canRecord=yes%20" << false;
    QTest::newRow("absent") << "" << false;
}

void TestMainView::canRecord() {
    QFETCH(QString, query);
    QFETCH(bool, expected);
    MainViewPresentationModel* m = start();
    ParametersManager::setParamsFromQueryString(query);
    QCOMPARE(m->canRecord(), expected);
}

void TestMainView::endMeetingRedirect_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");
    const QString home = platform::Settings::instance().homePageUrl();
    QTest::newRow("host, own end page")
        << "meetingMode=host&hostEndURL=https://e.example/h&endMeetingRedirect=https://e.example/s"
        << "https://e.example/h";
    QTest::newRow("host, empty end page")
        << "meetingMode=host&hostEndURL=&endMeetingRedirect=https://e.example/s"
        << "https://e.example/s";
    QTest::newRow("host, nothing") << "meetingMode=host" << home;
    QTest::newRow("participant ignores host page")
        << "meetingMode=participant&hostEndURL=https://e.example/h&endMeetingRedirect=https://e.example/s"
        << "https://e.example/s";
    QTest::newRow("participant, nothing") << "meetingMode=participant&hostEndURL=https://e.example/h" << home;
}

void TestMainView::endMeetingRedirect() {
    QFETCH(QString, query);
    QFETCH(QString, expected);
    QCOMPARE(start(query)->endMeetingRedirect(), expected);
}

void TestMainView::presenterViewStates_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("defaultView");
    QTest::addColumn<bool>("sharingView");
    QTest::newRow("default") << QString(PresenterViewStates::DEFAULT_VIEW) << true << false;
    QTest::newRow("sharing") << QString(PresenterViewStates::SHARING_VIEW) << false << true;
    QTest::newRow("in progress") << QString(PresenterViewStates::SHARING_IN_PROGRESS) << false << false;
    QTest::newRow("other text") << "presenter default" << false << false;
}

void TestMainView::presenterViewStates() {
    QFETCH(QString, state);
    QFETCH(bool, defaultView);
    QFETCH(bool, sharingView);
    MainViewPresentationModel* m = start();
    QVERIFY(m->isPresenterDefaultViewVisible());
    QVERIFY(!m->isPresenterSharingViewVisible());
    m->setPresenterViewState(QString(PresenterViewStates::SHARING_VIEW)); // from a state of each kind
    m->setPresenterViewState(state);
    QCOMPARE(m->isPresenterDefaultViewVisible(), defaultView);
    QCOMPARE(m->isPresenterSharingViewVisible(), sharingView);
}

void TestMainView::roleTestsReadAtEachCall() {
    MainViewPresentationModel* m =
        start("meetingMode=presenter&askQuestionButtonVisible=true&pvConference=true");
    QVERIFY(m->isPresenterMode());
    QVERIFY(!m->isHostMode());
    QVERIFY(m->isAskQuestionButtonVisible());
    QVERIFY(m->isExtraParticipantInfoVisible());
    QVERIFY(!m->isConferenceSidbarVisible());
    m->assignLaunchHostingApplicationViewVisibility();
    QVERIFY(m->isLaunchHostingApplicationViewVisible());
    // parameters are read at the moment of the call
    ParametersManager::setParamsFromQueryString(
        "hideExtraParticipantInfo=true&conferenceShowListenOption=true&"
        "conferenceShowOverlay=true&meetingHostLogoURL=https://l.example/x.png");
    QVERIFY(!m->isExtraParticipantInfoVisible());
    QVERIFY(m->isConferenceSidbarVisible());
    QVERIFY(!m->isConferenceMuteButtonVisible()); // not host
    QVERIFY(m->showConferenceOptions());
    QVERIFY(m->hasMeetingHostLogo());

    ParametersManager::setParamsFromQueryString("meetingMode=host");
    StreamViewerModelLocator::reset(); // the mode is the meeting's, taken when it is made
    m = model();
    QVERIFY(m->isHostMode());
    QVERIFY(!m->isAskQuestionButtonVisible());
    QVERIFY(m->isConferenceMuteButtonVisible());
    ParametersManager::setParamsFromQueryString("meetingMode=participant");
    StreamViewerModelLocator::reset();
    m = model();
    m->setLaunchHostingApplicationViewVisibility(true);
    m->assignLaunchHostingApplicationViewVisibility();
    QVERIFY(!m->isLaunchHostingApplicationViewVisible());
}

// ---- meeting commands ----

void TestMainView::commandArgumentOrders_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expected");
    QTest::newRow("clientReady") << "clientReady"
                                 << "clientReady(\"c42\")";
    QTest::newRow("sendQuestion") << "sendQuestion"
                                  << "sendQuestion(\"Why?\", \"Ann\")";
    QTest::newRow("deleteQuestion") << "deleteQuestion"
                                    << "deleteQuestion(7)";
    QTest::newRow("startRecord") << "startRecord"
                                 << "startRecord()";
    QTest::newRow("stopRecord") << "stopRecord"
                                << "stopRecord()";
    QTest::newRow("getLogo") << "getLogo"
                             << "getLogo()";
    QTest::newRow("disconnectMe") << "disconnectMe"
                                  << "disconnectMe(\"c42\")";
    QTest::newRow("endMeeting") << "endMeeting"
                                << "endMeeting()";
    QTest::newRow("lockConferenceLine") << "lockConferenceLine"
                                        << "lockConferenceLine()";
    QTest::newRow("muteConferenceLine") << "muteConferenceLine"
                                        << "muteConferenceLine(\"c42\")";
    QTest::newRow("updateCurrentShareStream") << "updateCurrentShareStream"
                                              << "updateCurrentShareStream(\"s9\")";
    QTest::newRow("updatePermission") << "updatePermission"
                                      << "updatePermission(\"s9\", \"presenter\")";
    QTest::newRow("javascriptMessage") << "javascriptMessage"
                                       << "javascriptMessage(\"hello\")";
}

void TestMainView::commandArgumentOrders() {
    QFETCH(QString, operation);
    QFETCH(QString, expected);
    MainViewPresentationModel* m = start();
    QVERIFY(m->connected());
    assignClientId(*net_, "c42");
    m->currentStreamId = "s9";
    m->currentPermissionId = "presenter";
    const QHash<QString, std::function<void()>> ops{
        {"clientReady", [m] { m->clientReady(); }},
        {"sendQuestion", [m] { m->sendQuestion("Why?"); }},
        {"deleteQuestion", [m] { m->deleteQuestion(7); }},
        {"startRecord", [m] { m->startRecord(); }},
        {"stopRecord", [m] { m->stopRecord(); }},
        {"getLogo", [m] { m->getLogo(); }},
        {"disconnectMe", [m] { m->disconnectMe(); }},
        {"endMeeting", [m] { m->endMeeting(); }},
        {"lockConferenceLine", [m] { m->lockConferenceLine(); }},
        {"muteConferenceLine", [m] { m->muteConferenceLine(); }},
        {"updateCurrentShareStream", [m] { m->updateCurrentShareStream({}, true); }},
        {"updatePermission", [m] { m->updatePermission(); }},
        {"javascriptMessage", [m] { m->javascriptMessage("hello"); }},
    };
    net_->calls.clear();
    ops.value(operation)();
    settle();
    QCOMPARE(net_->callsOf(kMeetingApp), QStringList{expected});
}

void TestMainView::commandsCarryNullBeforeClientId() {
    MainViewPresentationModel* m = start();
    QVERIFY(m->connected());
    QVERIFY(m->clientId().isEmpty());
    net_->calls.clear();
    m->clientReady();
    m->disconnectMe();
    m->muteConferenceLine();
    m->updateCurrentShareStream({});
    settle();
    QCOMPARE(net_->callsOf(kMeetingApp),
             (QStringList{"clientReady(null)", "disconnectMe(null)", "muteConferenceLine(null)",
                          "updateCurrentShareStream(null)"}));
}

void TestMainView::resultHandlerGetsTheAnswer() {
    MainViewPresentationModel* m = start();
    QStringList answers;
    auto responder = [&answers](const char* what) {
        return rtmp::Responder{
            [&answers, what](const QVariant& r) { answers << QString(what) + "=" + r.toString(); }, {}};
    };
    m->sendQuestion("Q", responder("q"));
    m->getLogo(responder("logo"));
    m->updateCurrentShareStream(responder("share"));
    settle();
    QCOMPARE(answers,
             (QStringList{"q=ok:sendQuestion", "logo=ok:getLogo", "share=ok:updateCurrentShareStream"}));
}

void TestMainView::commandsDroppedWhenNotConnected() {
    net_->reachable = [](const rtmp::Endpoint&) { return false; };
    MainViewPresentationModel* m = start();
    QVERIFY(!m->connected());
    int answers = 0;
    m->clientReady();
    m->sendQuestion("Q", rtmp::Responder{[&answers](const QVariant&) { ++answers; },
                                         [&answers](const QVariantMap&) { ++answers; }});
    m->endMeeting();
    m->updatePermission();
    m->javascriptMessage("x");
    settle();
    QVERIFY(net_->calls.isEmpty());
    QCOMPARE(answers, 0);
    QCOMPARE(m->connection()->pendingCallCount(), 0);
}

void TestMainView::shareId_data() {
    QTest::addColumn<QString>("permission");
    QTest::addColumn<bool>("useCurrentStream");
    QTest::addColumn<QString>("expected");
    QTest::newRow("presenter, current stream") << "presenter" << true << "s9";
    QTest::newRow("host, current stream") << "host" << true << "s9";
    QTest::newRow("none, current stream") << "" << true << "s9";
    QTest::newRow("participant, current stream") << "participant" << true << "c42";
    QTest::newRow("presenter, flag off") << "presenter" << false << "c42";
    QTest::newRow("participant, flag off") << "participant" << false << "c42";
}

void TestMainView::shareId() {
    QFETCH(QString, permission);
    QFETCH(bool, useCurrentStream);
    QFETCH(QString, expected);
    MainViewPresentationModel* m = start();
    assignClientId(*net_, "c42");
    m->currentStreamId = "s9";
    m->currentPermissionId = permission;
    net_->calls.clear();
    m->updateCurrentShareStream({}, useCurrentStream);
    settle();
    QCOMPARE(net_->callsOf(kMeetingApp), QStringList{"updateCurrentShareStream(\"" + expected + "\")"});
    const QString record = SimpleLogger::messages.last();
    for (const char* key : {"\"currentPermissionId\":", "\"connection_client_clientId\":\"c42\"",
                            "\"currentStreamId\":\"s9\"", "\"id\":"})
        QVERIFY2(record.contains(QLatin1String(key)), qPrintable(record));
    QVERIFY2(record.contains("\"id\":\"" + expected + "\""), qPrintable(record));
}

// ---- notifications ----

void TestMainView::observableFieldsNotify() {
    MainViewPresentationModel* m = start();
    QSignalSpy qtSignal(m, &MainViewPresentationModel::isChatListVisibleChanged);
    QStringList changes;
    QObject owner;
    m->addEventListener(PropertyChangeEvent::PROPERTY_CHANGE, &owner, [&changes](AbstractCorvaniEvent& e) {
        auto& c = static_cast<PropertyChangeEvent&>(e);
        changes << QStringLiteral("%1:%2->%3").arg(c.property, c.oldValue.toString(), c.newValue.toString());
    });
    QVERIFY(m->hasEventListener(PropertyChangeEvent::PROPERTY_CHANGE));
    QVERIFY(m->willTrigger(PropertyChangeEvent::PROPERTY_CHANGE));
    m->setChatListVisible(true);
    m->setChatListVisible(true); // same value: nothing
    m->setShareThrobberVisible(true);
    m->setMeetingHostPhotoVisibility(true); // not observable
    m->setPresentingMode(true);
    ConnectionEvent(ConnectionEvent::WEBCAM_RUNNING).dispatch();
    QCOMPARE(qtSignal.count(), 1);
    QCOMPARE(changes, (QStringList{"isChatListVisible:false->true", "isShareThrobberVisible:false->true",
                                   "isWebcamAudioVisible:false->true"}));
    QVERIFY(m->isMeetingHostPhotoImageVisible());
    QVERIFY(m->isPresenting());
    // the same change is visible to QML through the property system
    QCOMPARE(m->property("isChatListVisible").toBool(), true);
    QVERIFY(
        m->metaObject()->property(m->metaObject()->indexOfProperty("isChatListVisible")).hasNotifySignal());
    // the locator property is readable, and writing it changes nothing
    QCOMPARE(m->streamViewerModelLocator(), StreamViewerModelLocator::getInstance());
    QVERIFY(
        m->setProperty("streamViewerModelLocator", QVariant::fromValue<StreamViewerModelLocator*>(nullptr)));
    QCOMPARE(m->streamViewerModelLocator(), StreamViewerModelLocator::getInstance());
}

void TestMainView::dispatcherOrderAndLifetime() {
    MainViewPresentationModel* m = start();
    QStringList order;
    auto owner = std::make_unique<QObject>();
    QObject other;
    const QString type = "custom";
    m->addEventListener(
        type, &other, [&](AbstractCorvaniEvent&) { order << "low"; }, false, 0);
    m->addEventListener(
        type, owner.get(), [&](AbstractCorvaniEvent&) { order << "high"; }, false, 5);
    m->addEventListener(
        type, &other, [&](AbstractCorvaniEvent&) { order << "capture"; }, true, 0);
    const auto unowned =
        m->addEventListener(type, nullptr, [&](AbstractCorvaniEvent&) { order << "unowned"; });
    ViewEvent event(type);
    QVERIFY(m->dispatchEvent(event));
    QCOMPARE(order, (QStringList{"high", "low", "capture", "unowned"}));
    order.clear();
    owner.reset(); // a listener whose owner went receives nothing
    m->removeEventListener(type, &other, true);
    m->removeEventListener(unowned);
    ViewEvent again(type);
    m->dispatchEvent(again);
    QCOMPARE(order, QStringList{"low"});
    m->removeEventListener(type, &other, false);
    QVERIFY(!m->hasEventListener(type));
    // a listener that throws does not stop the others
    m->addEventListener(type, &other, [](AbstractCorvaniEvent&) { throw std::runtime_error("boom"); });
    m->addEventListener(type, &other, [&](AbstractCorvaniEvent&) { order << "after"; });
    ViewEvent third(type);
    m->dispatchEvent(third);
    QCOMPARE(order, (QStringList{"low", "after"}));
}

// ---- other operations ----

void TestMainView::launchMeetingHostApplication_data() {
    QTest::addColumn<QString>("screenShareUrl");
    QTest::addColumn<QString>("uniqueId");
    QTest::addColumn<QString>("opened");
    const QString maker = platform::Settings::instance().makerHomePageUrl();
    QTest::newRow("given") << "https%3A%2F%2Fshare.example%2Flaunch%3Fa%3D1"
                           << "u-1"
                           << "https://share.example/launch?a=1&uniqueId=u-1";
    QTest::newRow("default") << ""
                             << "u-1" << maker + "&uniqueId=u-1";
    QTest::newRow("id cannot add fields") << "https%3A%2F%2Fshare.example%2Flaunch%3Fa%3D1"
                                          << "x&a=2#frag"
                                          << "https://share.example/launch?a=1&uniqueId=x%26a%3D2%23frag";
    QTest::newRow("not a web page") << "file%3A%2F%2F%2Fetc%2Fpasswd%3F"
                                    << "u"
                                    << "";
}

void TestMainView::launchMeetingHostApplication() {
    QFETCH(QString, screenShareUrl);
    QFETCH(QString, uniqueId);
    QFETCH(QString, opened);
    MainViewPresentationModel* m =
        start(screenShareUrl.isEmpty() ? QString() : "screenShareUrl=" + screenShareUrl);
    QCOMPARE(m->launchMeetingHostApplication(uniqueId), !opened.isEmpty());
    QCOMPARE(opened_, opened.isEmpty() ? QStringList() : QStringList{opened});
}

void TestMainView::fullScreen() {
    MainViewPresentationModel* m = start();
    bool full = false;
    bool refuse = false;
    QList<bool> asked;
    MainViewPresentationModel::setDisplayHook({[&] { return full; },
                                               [&](bool on) {
                                                   asked << on;
                                                   if (refuse) return false;
                                                   full = on;
                                                   return true;
                                               }});
    m->toggleFullScreen();
    QVERIFY(full);
    m->toggleFullScreen();
    QVERIFY(!full);
    m->setFullScreen(true);
    refuse = true;
    m->setFullScreen(false); // refused: ignored, the display stays as it was
    QVERIFY(full);
    m->toggleFullScreen();
    QCOMPARE(asked, (QList<bool>{true, false, true, false, false}));
    // without a window (no GUI application here) nothing happens
    MainViewPresentationModel::setDisplayHook({});
    m->toggleFullScreen();
    m->setFullScreen(true);
}

void TestMainView::cameraState() {
    MainViewPresentationModel* m = start();
    m->publishCamera();
    QVERIFY(m->isCameraPlaying());
    QVERIFY(!m->isMeetingHostPhotoImageVisible());
    m->unpublishCamera();
    QVERIFY(!m->isCameraPlaying());
    QVERIFY(m->isMeetingHostPhotoImageVisible());
    m->toggleCameraPlayingState();
    QVERIFY(m->isCameraPlaying());
    m->setCameraPlayingState(false);
    QVERIFY(!m->isCameraPlaying());
    m->createCameraNetStream();
    QPointer<rtmp::MediaStream> first = m->cameraNetStream();
    QVERIFY(first);
    QCOMPARE(first->connection(), m->connection());
    m->createCameraNetStream();
    settle();
    QVERIFY(!first); // replaced, not left behind
    QVERIFY(m->cameraNetStream());
    QCOMPARE(m->cameraNetStream()->state(), rtmp::MediaStream::State::Ready); // nothing published
}

void TestMainView::connectionAccess() {
    MainViewPresentationModel* m = start();
    QCOMPARE(m->connection(), StreamViewerModelLocator::getNetConnection());
    QVariantList synced;
    QObject owner;
    QSharedPointer<rtmp::RemoteSharedObject> so = m->getSharedObject(
        "roomState", &owner, [&synced](const QVariantList& changes) { synced << changes; });
    QVERIFY(so);
    QCOMPARE(so->uri(), m->connection()->uri());
    QVERIFY(!so->isPersistent());
    settle();
    QVERIFY(so->isConnected());
    net_->server.setSharedSlot(kMeetingApp, "roomState", "topic", rtmp::AmfValue(QStringLiteral("Budget")));
    settle();
    QCOMPARE(so->value("topic").toString(), QString("Budget"));
    QVERIFY(!synced.isEmpty());

    QStringList codes;
    QVERIFY(m->addConnectionEventListener(
        MainViewPresentationModel::NET_STATUS, &owner,
        [&codes](const QVariantMap& info) { codes << info.value("code").toString(); }));
    QVERIFY(!m->addConnectionEventListener("other", &owner, [](const QVariantMap&) {}));
    net_->clientOf(kMeetingApp)->sendStatus("Room.Notice", "status", "d");
    settle();
    QCOMPARE(codes, QStringList{"Room.Notice"});
    m->removeConnectionEventListener(MainViewPresentationModel::NET_STATUS, &owner);
    net_->clientOf(kMeetingApp)->sendStatus("Room.Notice", "status", "d");
    settle();
    QCOMPARE(codes.size(), 1);
}

void TestMainView::voipPassThrough() {
    MainViewPresentationModel* m = start("voipAccount=4711");
    // the first model made the VoIP manager, and with it AMF0 for connections made from then on
    QVERIFY(dynamic_cast<VoipMananger*>(m->voipManager()));
    QCOMPARE(rtmp::MediaConnection::defaultObjectEncoding(), rtmp::MediaConnection::Encoding::Amf0);
    auto* voip = static_cast<VoipMananger*>(m->voipManager());
    m->attachSharedMicrophone();
    settle();
    QCOMPARE(net_->callsOf("phone"), QStringList{"makeCall(\"4711\", \"\", [])"});
    net_->clientOf("phone")->call("onAttach", {rtmp::AmfValue(QStringLiteral("call-1"))});
    settle();
    QVERIFY(voip->incomingNetStream());
    m->changeVolumeVoip(0.25);
    QCOMPARE(voip->incomingNetStream()->volume(), 0.25);
    m->setVolume(0.5); // no audio stream: the call's sound
    QCOMPARE(voip->incomingNetStream()->volume(), 0.5);
    m->countConferenceParticipants();
    m->muteMicrophone(true); // no microphone here: nothing to mute, nothing breaks
    m->detachSharedMicrophone();
    settle();
    QCOMPARE(net_->callsOf("phone"),
             (QStringList{"makeCall(\"4711\", \"\", [])", "sendDTMF(\"*8\", 1000.0)", "hangup(\"call-1\")"}));
    QVERIFY(!voip->netConnection());
    // later models take the same manager
    StreamViewerModelLocator::reset();
    QCOMPARE(model()->voipManager(), voip);
}

// ---- shared screen ----

void TestMainView::sizeBeforeAndAfterRecords() {
    MainViewPresentationModel* m = start();
    QCOMPARE(m->videoWidthFromServer(), 1280.0);
    QCOMPARE(m->videoHeightFromServer(), 800.0);
    QSignalSpy width(m, &MainViewPresentationModel::videoWidthFromServerChanged);
    SetVideoDimensionsFromServerEvent(QVariantMap{{"width", 1024}, {"height", 768}}).dispatch();
    QCOMPARE(m->videoWidthFromServer(), 1024.0);
    QCOMPARE(m->videoHeightFromServer(), 768.0);
    QCOMPARE(width.count(), 1);
    // a size that is no size keeps what is known
    SetVideoDimensionsFromServerEvent(QVariantMap{{"height", 600}}).dispatch();
    QCOMPARE(m->videoWidthFromServer(), 1024.0);
    QCOMPARE(m->videoHeightFromServer(), 600.0);
    SetVideoDimensionsFromServerEvent(QVariantMap{{"width", -5}, {"height", 0}}).dispatch();
    QCOMPARE(m->videoWidthFromServer(), 1024.0);
    QCOMPARE(m->videoHeightFromServer(), 600.0);
}

void TestMainView::dataRecords_data() {
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QString>("expected");
    QTest::newRow("frame") << QVariantMap{{"type", "frame"}, {"width", 800}, {"height", 600}}
                           << "size 800x600";
    QTest::newRow("FRAME") << QVariantMap{{"type", "FRAME"}, {"width", 640}, {"height", 480}}
                           << "size 640x480";
    QTest::newRow("frame, width 0") << QVariantMap{{"type", "frame"},
                                                   {"width", 0},
                                                   {"shareScreenWidth", 1440},
                                                   {"height", 900}}
                                    << "size 1440x900";
    QTest::newRow("share screen fields")
        << QVariantMap{{"type", "Frame"}, {"shareScreenWidth", 1920}, {"shareScreenHeight", 1080}}
        << "size 1920x1080";
    QTest::newRow("mouse") << QVariantMap{{"type", "mouse"}, {"x", 250}, {"y", 750}} << "mouse 250,750";
    QTest::newRow("Mouse") << QVariantMap{{"type", "Mouse"}, {"x", 1}, {"y", 2}} << "mouse 1,2";
    QTest::newRow("no type") << QVariantMap{{"width", 800}, {"height", 600}} << "";
    QTest::newRow("other type") << QVariantMap{{"type", "cursor"}, {"x", 1}} << "";
}

void TestMainView::dataRecords() {
    QFETCH(QVariantMap, record);
    QFETCH(QString, expected);
    MainViewPresentationModel* m = start("desktopStream=desk");
    QStringList seen;
    QObject owner;
    EventBus::getInstance().subscribeAs<SetVideoDimensionsFromServerEvent>(
        SetVideoDimensionsFromServerEvent::EVENT, &owner, [&seen](SetVideoDimensionsFromServerEvent& e) {
            seen << QStringLiteral("size %1x%2").arg(e.width).arg(e.height);
        });
    EventBus::getInstance().subscribeAs<SetMousePositionServerEvent>(
        SetMousePositionServerEvent::EVENT, &owner,
        [&seen](SetMousePositionServerEvent& e) { seen << QStringLiteral("mouse %1,%2").arg(e.x).arg(e.y); });
    rtmp::LocalPublisher* publisher = net_->server.publishLocal(kMeetingApp, "desk");
    QVERIFY(publisher);
    m->createDesktopVideoStream();
    QVERIFY(m->desktopNetStream());
    m->desktopNetStream()->play(m->desktopStreamPath());
    settle();
    QCOMPARE(m->desktopNetStream()->state(), rtmp::MediaStream::State::Playing);
    const int logged = int(SimpleLogger::messages.size());
    publisher->sendData("onMetaData", {rtmp::AmfValue::fromQVariant(record)});
    settle();
    QCOMPARE(seen, expected.isEmpty() ? QStringList() : QStringList{expected});
    if (expected.isEmpty()) QVERIFY(SimpleLogger::messages.size() > logged); // logged and dropped
    if (expected.startsWith("size"))
        QCOMPARE(m->videoWidthFromServer(), seen.first().section(' ', 1).section('x', 0, 0).toDouble());
}

void TestMainView::publishNotifyAndPlayingState() {
    MainViewPresentationModel* m = start("desktopStream=desk&desktopStreamBufferTime=3");
    fixture::BusLog bus(
        {ConnectionEvent::NETSTREAM_PLAY_PUBLISH_NOTIFY, ConnectionEvent::NETSTREAM_PLAY_UNPUBLISH_NOTIFY});
    m->createDesktopVideoStream();
    QCOMPARE(m->desktopNetStream()->bufferTime(), 3.0);
    m->desktopNetStream()->play(m->desktopStreamPath());
    settle();

    // the order of the changes of the playing state
    QStringList order;
    QObject owner;
    for (auto [signal, name] :
         {std::pair{&MainViewPresentationModel::isVideoContainerBoxVisibleChanged, "box"},
          std::pair{&MainViewPresentationModel::isDesktopVideoContainerVisibleChanged, "container"},
          std::pair{&MainViewPresentationModel::isBodyMessageBoxVisibleChanged, "message"}})
        connect(m, signal, &owner, [&order, name = QString(name)] { order << name; });
    EventBus::getInstance().subscribe(ViewEvent::STATE_CHANGE, &owner, [&order, m](AbstractCorvaniEvent&) {
        order << QStringLiteral("state playing=%1").arg(m->isDesktopNetStreamVideoPlaying());
    });
    QVERIFY(!m->isBodyMessageBoxVisible());

    rtmp::LocalPublisher* publisher = net_->server.publishLocal(kMeetingApp, "desk");
    settle();
    QCOMPARE(bus.names, QStringList{"NetStreamPlayPublishNotify"});
    m->startDesktopNetStreamVideo();
    QCOMPARE(order,
             (QStringList{"box", "container", "state playing=1"})); // the message box was hidden already
    QVERIFY(m->isVideoContainerBoxVisible() && m->isDesktopVideoContainerVisible() &&
            !m->isBodyMessageBoxVisible());
    order.clear();
    publisher->close();
    settle();
    QCOMPARE(bus.names, (QStringList{"NetStreamPlayPublishNotify", "NetStreamPlayUnpublishNotify"}));
    m->stopDesktopNetStreamVideo();
    QCOMPARE(order, (QStringList{"box", "container", "message", "state playing=0"}));
    // the stream stays open: the next publish shows again
    QVERIFY(m->desktopNetStream());
    net_->server.publishLocal(kMeetingApp, "desk");
    settle();
    QCOMPARE(bus.count("NetStreamPlayPublishNotify"), 2);
    m->closeDesktopStream();
    QVERIFY(!m->desktopNetStream());
}

void TestMainView::statusHandlerIgnoresErrors_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("expected");
    QTest::newRow("publish") << "NetStream.Play.PublishNotify"
                             << "status"
                             << "NetStreamPlayPublishNotify";
    QTest::newRow("unpublish") << "NetStream.Play.UnpublishNotify"
                               << "status"
                               << "NetStreamPlayUnpublishNotify";
    QTest::newRow("publish, level error") << "NetStream.Play.PublishNotify"
                                          << "error"
                                          << "";
    QTest::newRow("insufficient bandwidth") << "NetStream.Play.InsufficientBW"
                                            << "warning"
                                            << "";
    QTest::newRow("start") << "NetStream.Play.Start"
                           << "status"
                           << "";
    QTest::newRow("not found") << "NetStream.Play.StreamNotFound"
                               << "error"
                               << "";
}

void TestMainView::statusHandlerIgnoresErrors() {
    QFETCH(QString, code);
    QFETCH(QString, level);
    QFETCH(QString, expected);
    MainViewPresentationModel* m = start();
    fixture::BusLog bus(
        {ConnectionEvent::NETSTREAM_PLAY_PUBLISH_NOTIFY, ConnectionEvent::NETSTREAM_PLAY_UNPUBLISH_NOTIFY});
    m->desktopVideoNetStatusHandler({{"code", code}, {"level", level}});
    QCOMPARE(bus.names, expected.isEmpty() ? QStringList() : QStringList{expected});
    QVERIFY(SimpleLogger::messages.last().endsWith(code)); // every code is logged
}

void TestMainView::mouseCursorVisibility() {
    MainViewPresentationModel* m = start();
    fixture::BusLog bus({ViewEvent::STATE_CHANGE});
    m->startDesktopNetStreamVideo();
    m->setMouseCursorVisibility(false);
    QCOMPARE(bus.count("StateChange"), 2);
    QVERIFY(m->isVideoContainerBoxVisible()); // the pointer follows the box, not the call
}

void TestMainView::audioStream() {
    MainViewPresentationModel* m = start("audioStream=conf&conferenceAudioBufferTime=0.3");
    m->createAudioStream();
    QPointer<rtmp::MediaStream> first = m->audioNetStream();
    QVERIFY(first);
    QVERIFY(m->audioPlayer());
    QCOMPARE(first->sink(), static_cast<rtmp::MediaSink*>(m->audioPlayer()));
    QCOMPARE(first->bufferTime(), 0.3);
    QCOMPARE(first->volume(), 1.0);
    settle();
    QCOMPARE(net_->clientOf(kMeetingApp)->playedStreams(), QStringList{"conf"});
    QVERIFY(SimpleLogger::messages.filter("\"audioStreamPath\":\"conf\"").size() == 1);
    QVERIFY(!SimpleLogger::messages.filter("\"name\":\"netStatus\"").isEmpty()); // the stream's reports
    m->createAudioStream();
    settle();
    QVERIFY(!first);                                                             // the first one closed
    QCOMPARE(net_->clientOf(kMeetingApp)->playedStreams(), QStringList{"conf"}); // one plays
    m->setVolume(0.4);
    QCOMPARE(m->audioNetStream()->volume(), 0.4);
    QCOMPARE(m->audioPlayer()->volume(), 0.4);
    m->closeAudioStream();
    settle();
    QVERIFY(!m->audioNetStream());
    QVERIFY(!m->audioPlayer());
    QVERIFY(net_->clientOf(kMeetingApp)->playedStreams().isEmpty());
    // not connected: no stream, no report
    net_->clientOf(kMeetingApp)->disconnect("gone");
    settle();
    QVERIFY(!m->connected());
    m->createAudioStream();
    QVERIFY(!m->audioNetStream());
}

void TestMainView::setVolumeWithoutAudioStream() {
    MainViewPresentationModel* m = start();
    m->setVolume(0.2); // to the VoIP manager, which has no call streams: no effect
    auto* voip = static_cast<VoipMananger*>(m->voipManager());
    QVERIFY(!voip->incomingNetStream());
    QVERIFY(!voip->netConnection());
}

void TestMainView::destroyReleasesStreamsAndSubscriptions() {
    MainViewPresentationModel* m = start("audioStream=conf&desktopStream=desk");
    m->createDesktopVideoStream();
    // the model decodes the stream it owns; the decoder goes with it
    QPointer<media::VideoFrameSource> pictures = m->desktopVideoSource();
    QVERIFY(pictures);
    m->desktopNetStream()->play(m->desktopStreamPath());
    m->createAudioStream();
    m->createCameraNetStream();
    settle();
    QCOMPARE(net_->clientOf(kMeetingApp)->playedStreams().size(), 2);
    m->destroy();
    settle();
    QVERIFY(!m->audioNetStream());
    QVERIFY(!m->desktopNetStream());
    QVERIFY(!m->desktopVideoSource());
    QTRY_VERIFY(!pictures);
    QVERIFY(!m->cameraNetStream());
    QVERIFY(net_->clientOf(kMeetingApp)->playedStreams().isEmpty());
    ConnectionEvent(ConnectionEvent::WEBCAM_RUNNING).dispatch();
    SetVideoDimensionsFromServerEvent(QVariantMap{{"width", 10}, {"height", 10}}).dispatch();
    QVERIFY(!m->isWebcamAudioVisible());
    QCOMPARE(m->videoWidthFromServer(), 1280.0);
}

void TestMainView::firstPictureOfJoinLogged() {
    JoinTiming::clear();
    JoinTiming::markLaunch();
    testsupport::advance(*clock_, 700);
    JoinTiming::markLookupAnswer();
    testsupport::advance(*clock_, 250);
    MainViewPresentationModel* m = start("desktopStream=desk");
    rtmp::LocalPublisher* publisher = net_->server.publishLocal(kMeetingApp, "desk");
    QVERIFY(publisher);
    m->createDesktopVideoStream();
    m->desktopNetStream()->play(m->desktopStreamPath());
    settle();
    QCOMPARE(m->desktopNetStream()->state(), rtmp::MediaStream::State::Playing);
    const auto lines = [] {
        return SimpleLogger::messages.filter(QStringLiteral("first picture of the join")).size();
    };
    QCOMPARE(lines(), 0);
    publisher->sendVideo(0, screenVideoKeyFrame(10, 20, 30));
    QTRY_COMPARE_WITH_TIMEOUT(lines(), 1, 5000);
    QVERIFY2(SimpleLogger::messages.filter(QStringLiteral("first picture of the join"))
                 .first()
                 .endsWith(QStringLiteral(
                     "first picture of the join: 950 ms since launch, 250 ms since the lookup answer")),
             qPrintable(SimpleLogger::messages.last()));
    // the same mark is kept for the headless attendee's closing line
    QVERIFY(JoinTiming::firstPicture());
    QCOMPARE(JoinTiming::firstPicture()->sinceLaunchMs, 950);
    QCOMPARE(JoinTiming::firstPicture()->sinceLookupAnswerMs, 250);
    // Later pictures of the same join say nothing more and leave the mark as it was.
    QSignalSpy frames(m->desktopVideoSource(), &media::VideoFrameSource::frameChanged);
    testsupport::advance(*clock_, 40);
    publisher->sendVideo(100, screenVideoKeyFrame(40, 50, 60));
    QVERIFY(frames.wait(5000));
    QCOMPARE(lines(), 1);
    QCOMPARE(JoinTiming::firstPicture()->sinceLaunchMs, 950);
    JoinTiming::clear();
}

QTEST_GUILESS_MAIN(TestMainView)
#include "tst_mainview.moc"
