#include "model/presentation/MainViewPresentationModel.h"

#include "control/EventBus.h"
#include "control/event/ConnectionEvent.h"
#include "control/event/SetMousePositionServerEvent.h"
#include "control/event/SetVideoDimensionsFromServerEvent.h"
#include "control/event/ViewEvent.h"
#include "enum/ParameterEnum.h"
#include "enum/Texts.h"
#include "media/AudioPlayer.h"
#include "media/VideoDecoder.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "model/domain/MeetingMode.h"
#include "model/presentation/PresenterViewStates.h"
#include "net/NetConnectionClient.h"
#include "platform/Browser.h"
#include "platform/Settings.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaStream.h"
#include "rtmp/client/RemoteSharedObject.h"
#include "utilities/IVoipManager.h"
#include "utilities/JoinTiming.h"
#include "utilities/ParametersManager.h"
#include "utilities/VoipMananger.h"
#include "utilities/logging/SimpleLogger.h"

#include <QGuiApplication>
#include <QUrl>
#include <QWindow>
#include <cmath>

namespace {

// The data records of the shared-screen stream reach the model through this client object.
class DesktopStreamClient : public QObject {
    Q_OBJECT
public:
    DesktopStreamClient(MainViewPresentationModel* model, QObject* parent) : QObject(parent), model_(model) {}

    Q_INVOKABLE void onMetaData(const QVariant& record) {
        if (model_) model_->desktopStreamRecord(record);
    }
    // Any other shape: logged and dropped.
    Q_INVOKABLE void onMetaData(const QVariantList& values) { SimpleLogger::log(values); }

private:
    QPointer<MainViewPresentationModel> model_;
};

QWindow* applicationWindow() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    if (QWindow* focused = QGuiApplication::focusWindow()) return focused;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return windows.isEmpty() ? nullptr : windows.first();
}

MainViewPresentationModel::DisplayHook windowDisplay() {
    return {[] {
                QWindow* w = applicationWindow();
                return w && w->visibility() == QWindow::FullScreen;
            },
            [](bool fullScreen) {
                QWindow* w = applicationWindow();
                if (!w) return false;
                if (fullScreen)
                    w->showFullScreen();
                else
                    w->showNormal();
                return true;
            }};
}

MainViewPresentationModel::DisplayHook& displayHook() {
    static MainViewPresentationModel::DisplayHook hook = windowDisplay();
    return hook;
}

bool boolean(ParameterEnum::Key key) {
    return ParametersManager::getBoolean(key);
}

// A shared-screen side that is a usable size: finite and positive.
bool usableDimension(double v) {
    return std::isfinite(v) && v > 0;
}

} // namespace

void MainViewPresentationModel::setDisplayHook(DisplayHook hook) {
    displayHook() = (hook.isFullScreen || hook.setFullScreen) ? std::move(hook) : windowDisplay();
}

MainViewPresentationModel::MainViewPresentationModel(ConstructionKey key, QObject* parent)
    : AbstractPresentationModel(key, parent) {}

MainViewPresentationModel::~MainViewPresentationModel() {
    EventBus::getInstance().unsubscribeAll(this);
    closeAudioStream();
    closeDesktopStream();
}

// ---- creation ----

void MainViewPresentationModel::initialize() {
    SimpleLogger::log(QStringLiteral("ping server"));
    readConfiguration();
    isCameraPlaying_ = false;
    configureParticipantsPod();
    // the locator makes the meeting first: this is the model's own meeting
    meeting_ = StreamViewerModelLocator::getCurrentMeeting();
    Meeting* meeting = meeting_;
    const bool host = meeting && meeting->getMode() == MeetingMode::HOST;
    setObservable(isLeftSidePodBoxVisible_, host || !isHideWhiteBarForNonHost_, "isLeftSidePodBoxVisible",
                  &MainViewPresentationModel::isLeftSidePodBoxVisibleChanged);
    // the first model to take the manager makes it, and it prepares the microphone at once
    voipManager_ = VoipMananger::sharedInstance();
    EventBus& bus = eventBus();
    bus.subscribe(ConnectionEvent::WEBCAM_RUNNING, this,
                  [this](AbstractCorvaniEvent&) { setWebcamAudioVisible(true); });
    bus.subscribeAs<SetVideoDimensionsFromServerEvent>(
        SetVideoDimensionsFromServerEvent::EVENT, this,
        [this](SetVideoDimensionsFromServerEvent& e) { storeVideoDimensions(e.width, e.height); });
    connection_ = meeting ? meeting->netConnection() : nullptr;
}

void MainViewPresentationModel::readConfiguration() {
    const double buffer = ParametersManager::getNumber(ParameterEnum::desktopStreamBufferTime, 0);
    // seconds, the fraction cut; what is not a number counts as none
    bufferTime_ = std::isfinite(buffer) ? int(std::trunc(qBound(-3600.0, buffer, 3600.0))) : 0;
    conferenceAudioBufferTime_ = ParametersManager::getNumber(ParameterEnum::conferenceAudioBufferTime,
                                                              kDefaultConferenceAudioBufferTime);
    desktopStreamPath_ = ParametersManager::getString(ParameterEnum::desktopStream);
    audioStreamPath_ = ParametersManager::getString(ParameterEnum::audioStream);
    cameraWidth_ = ParametersManager::getNumber(ParameterEnum::webcamWidth);
    cameraHeight_ = ParametersManager::getNumber(ParameterEnum::webcamHeight);
    cameraFPS_ = ParametersManager::getNumber(ParameterEnum::webcamFPS);
    cameraBandwidth_ = ParametersManager::getNumber(ParameterEnum::webcamBandwidth);
    cameraQuality_ = ParametersManager::getNumber(ParameterEnum::webcamQuality, kDefaultCameraQuality);
    cameraStreamPath_ = ParametersManager::getString(ParameterEnum::webcamStream);
    storedEndMeetingRedirect_ = ParametersManager::getString(ParameterEnum::endMeetingRedirect,
                                                             platform::Settings::instance().homePageUrl());
    isHideWhiteBarForNonHost_ = boolean(ParameterEnum::hideWhiteBarForNonHost);
    askQuestionButtonVisible_ = boolean(ParameterEnum::askQuestionButtonVisible);
}

void MainViewPresentationModel::configureParticipantsPod() {
    const bool chat = boolean(ParameterEnum::chatEnabled);
    const bool list = boolean(ParameterEnum::participantListVisible);
    using M = MainViewPresentationModel;
    bool tabs = false, collapse = false, participants = false, chatList = false, participantList = false;
    QString text;
    if (chat && list) {
        tabs = true;
        participants = true;
        participantList = true;
    } else if (chat) {
        collapse = true;
        text = QStringLiteral("CHAT");
        chatList = true;
        participantList = true;
    } else if (list) {
        collapse = true;
        text = QStringLiteral("PARTICIPANTS");
        participants = true;
        participantList = true;
    }
    setObservable(participantTabsVisible_, tabs, "participantTabsVisible", &M::participantTabsVisibleChanged);
    setObservable(participantCollapseButtonVisible_, collapse, "participantCollapseButtonVisible",
                  &M::participantCollapseButtonVisibleChanged);
    if (!text.isNull())
        setObservable(participantCollapseButtonText_, text, "participantCollapseButtonText",
                      &M::participantCollapseButtonTextChanged);
    setObservable(isParticipantsVisible_, participants, "isParticipantsVisible",
                  &M::isParticipantsVisibleChanged);
    setObservable(isChatListVisible_, chatList, "isChatListVisible", &M::isChatListVisibleChanged);
    setObservable(isParticipantListVisible_, participantList, "isParticipantListVisible",
                  &M::isParticipantListVisibleChanged);
}

QString MainViewPresentationModel::helpLink() const {
    // the service's help page, the path "/meeting/help/" on its web server
    return platform::Settings::instance().helpPageUrl();
}

Meeting* MainViewPresentationModel::currentMeeting() const {
    return meeting_;
}

// ---- meeting commands ----

bool MainViewPresentationModel::connected() const {
    return connection_ && connection_->connected();
}

QString MainViewPresentationModel::clientId() const {
    auto* client = connection_ ? qobject_cast<NetConnectionClient*>(connection_->client()) : nullptr;
    return client && client->hasClientId() ? client->clientId() : QString();
}

QVariant MainViewPresentationModel::clientIdArgument() const {
    auto* client = connection_ ? qobject_cast<NetConnectionClient*>(connection_->client()) : nullptr;
    if (!client || !client->hasClientId()) return QVariant(); // none: null on the wire
    return client->clientId();
}

void MainViewPresentationModel::command(const QString& method, const rtmp::Responder& responder,
                                        const QVariantList& arguments) {
    if (!connected()) return;
    connection_->call(method, responder, arguments);
}

void MainViewPresentationModel::clientReady() {
    command(QStringLiteral("clientReady"), {}, {clientIdArgument()});
}

void MainViewPresentationModel::sendQuestion(const QString& question, rtmp::Responder responder) {
    Meeting* meeting = currentMeeting();
    command(QStringLiteral("sendQuestion"), responder,
            {question, meeting ? meeting->getAttendeeName() : QString()});
}

void MainViewPresentationModel::deleteQuestion(const QVariant& questionId) {
    command(QStringLiteral("deleteQuestion"), {}, {questionId});
}

void MainViewPresentationModel::startRecord(rtmp::Responder responder) {
    command(QStringLiteral("startRecord"), responder, {});
}

void MainViewPresentationModel::stopRecord(rtmp::Responder responder) {
    command(QStringLiteral("stopRecord"), responder, {});
}

void MainViewPresentationModel::getLogo(rtmp::Responder responder) {
    command(QStringLiteral("getLogo"), responder, {});
}

void MainViewPresentationModel::disconnectMe(rtmp::Responder responder) {
    command(QStringLiteral("disconnectMe"), responder, {clientIdArgument()});
}

void MainViewPresentationModel::endMeeting() {
    command(QStringLiteral("endMeeting"), {}, {});
}

void MainViewPresentationModel::lockConferenceLine() {
    command(QStringLiteral("lockConferenceLine"), {}, {});
}

void MainViewPresentationModel::muteConferenceLine() {
    command(QStringLiteral("muteConferenceLine"), {}, {clientIdArgument()});
}

QVariant MainViewPresentationModel::shareId(bool useCurrentStream) const {
    if (currentPermissionId == MeetingMode::PARTICIPANT || !useCurrentStream) return clientIdArgument();
    return currentStreamId;
}

void MainViewPresentationModel::updateCurrentShareStream(rtmp::Responder responder, bool useCurrentStream) {
    const QVariant id = shareId(useCurrentStream);
    SimpleLogger::log(QVariantMap{{QStringLiteral("currentPermissionId"), currentPermissionId},
                                  {QStringLiteral("connection_client_clientId"), clientIdArgument()},
                                  {QStringLiteral("currentStreamId"), currentStreamId},
                                  {QStringLiteral("id"), id}});
    command(QStringLiteral("updateCurrentShareStream"), responder, {id});
}

void MainViewPresentationModel::updatePermission() {
    command(QStringLiteral("updatePermission"), {}, {currentStreamId, currentPermissionId});
}

void MainViewPresentationModel::javascriptMessage(const QString& message) {
    command(QStringLiteral("javascriptMessage"), {}, {message});
}

// ---- connection access ----

QSharedPointer<rtmp::RemoteSharedObject>
MainViewPresentationModel::getSharedObject(const QString& name, QObject* owner,
                                           std::function<void(const QVariantList&)> listener) {
    if (!connection_) return {};
    QSharedPointer<rtmp::RemoteSharedObject> so =
        rtmp::RemoteSharedObject::getRemote(name, connection_->uri(), false);
    if (listener)
        QObject::connect(so.data(), &rtmp::RemoteSharedObject::sync, owner ? owner : this,
                         std::move(listener));
    so->connect(connection_.data());
    return so;
}

bool MainViewPresentationModel::addConnectionEventListener(const QString& type, QObject* owner,
                                                           std::function<void(const QVariantMap&)> listener) {
    if (!connection_ || !listener || type != NET_STATUS) return false;
    const QMetaObject::Connection c = QObject::connect(connection_.data(), &rtmp::MediaConnection::status,
                                                       owner ? owner : this, std::move(listener));
    connectionListeners_.insert(qMakePair(type, static_cast<const QObject*>(owner)), c);
    return true;
}

void MainViewPresentationModel::removeConnectionEventListener(const QString& type, QObject* owner) {
    const auto key = qMakePair(type, static_cast<const QObject*>(owner));
    for (auto it = connectionListeners_.find(key); it != connectionListeners_.end() && it.key() == key;
         it = connectionListeners_.erase(it))
        QObject::disconnect(it.value());
}

// ---- VoIP pass-through ----

void MainViewPresentationModel::attachSharedMicrophone() {
    voipManager_->makeCall(
        ParametersManager::getString(ParameterEnum::voipAccount, QString(QLatin1String(""))),
        QString(QLatin1String("")), QVariantList());
}

void MainViewPresentationModel::detachSharedMicrophone() {
    voipManager_->hangup();
}

void MainViewPresentationModel::muteMicrophone(bool mute) {
    voipManager_->muteMicrophone(mute);
}

void MainViewPresentationModel::changeVolumeVoip(double volume) {
    voipManager_->setIncomingVolume(volume);
}

void MainViewPresentationModel::countConferenceParticipants() {
    voipManager_->countConferenceParticipants();
}

// ---- role tests and visibility rules ----

bool MainViewPresentationModel::isHostMode() const {
    Meeting* meeting = currentMeeting();
    return meeting && meeting->getMode() == MeetingMode::HOST;
}

bool MainViewPresentationModel::isPresenterMode() const {
    Meeting* meeting = currentMeeting();
    return meeting && meeting->getMode() == MeetingMode::PRESENTER;
}

bool MainViewPresentationModel::isAskQuestionButtonVisible() const {
    return !isHostMode() && askQuestionButtonVisible_;
}

bool MainViewPresentationModel::isExtraParticipantInfoVisible() const {
    return !isHostMode() && boolean(ParameterEnum::pvConference) &&
           !boolean(ParameterEnum::hideExtraParticipantInfo);
}

bool MainViewPresentationModel::showConferenceOptions() const {
    return boolean(ParameterEnum::conferenceShowOverlay);
}

bool MainViewPresentationModel::isConferenceSidbarVisible() const {
    return boolean(ParameterEnum::conferenceShowDialInOption) ||
           boolean(ParameterEnum::conferenceShowMicOption) ||
           boolean(ParameterEnum::conferenceShowListenOption);
}

bool MainViewPresentationModel::isConferenceMuteButtonVisible() const {
    return isConferenceSidbarVisible() && isHostMode();
}

bool MainViewPresentationModel::canRecord() const {
    return ParametersManager::getString(ParameterEnum::canRecord) == QLatin1String("yes");
}

bool MainViewPresentationModel::hasMeetingHostLogo() const {
    return boolean(ParameterEnum::meetingHostLogoURL);
}

QString MainViewPresentationModel::endMeetingRedirect() const {
    if (isHostMode()) {
        const QString hostEnd = ParametersManager::getString(ParameterEnum::hostEndURL);
        if (!hostEnd.isEmpty()) return hostEnd;
    }
    return storedEndMeetingRedirect_;
}

void MainViewPresentationModel::assignLaunchHostingApplicationViewVisibility() {
    setLaunchHostingApplicationViewVisibility(isHostMode() || isPresenterMode());
}

void MainViewPresentationModel::setPresenterViewState(const QString& state) {
    using M = MainViewPresentationModel;
    setObservable(isPresenterDefaultViewVisible_, state == PresenterViewStates::DEFAULT_VIEW,
                  "isPresenterDefaultViewVisible", &M::isPresenterDefaultViewVisibleChanged);
    setObservable(isPresenterSharingViewVisible_, state == PresenterViewStates::SHARING_VIEW,
                  "isPresenterSharingViewVisible", &M::isPresenterSharingViewVisibleChanged);
}

// ---- other operations ----

QString MainViewPresentationModel::meetingHostApplicationUrl(const QString& uniqueId) const {
    const QString base = ParametersManager::getString(ParameterEnum::screenShareUrl,
                                                      Texts::LAUNCH_MEETING_HOST_APPLICATION_URL());
    // the ID is a value only: it must not add or change fields of the address
    return base + QStringLiteral("&uniqueId=") + QString::fromLatin1(QUrl::toPercentEncoding(uniqueId));
}

bool MainViewPresentationModel::launchMeetingHostApplication(const QString& uniqueId) {
    // in place of the current page: the system browser has no page of ours to replace, so it opens it
    return platform::Browser::openUrl(meetingHostApplicationUrl(uniqueId));
}

void MainViewPresentationModel::publishCamera() {
    isMeetingHostPhotoImageVisible_ = false;
    isCameraPlaying_ = true;
}

void MainViewPresentationModel::unpublishCamera() {
    isMeetingHostPhotoImageVisible_ = true;
    isCameraPlaying_ = false;
}

void MainViewPresentationModel::setCameraPlayingState(bool playing) {
    isCameraPlaying_ = playing;
}

void MainViewPresentationModel::toggleCameraPlayingState() {
    isCameraPlaying_ = !isCameraPlaying_;
}

void MainViewPresentationModel::createCameraNetStream() {
    if (cameraNetStream_) {
        cameraNetStream_->close();
        cameraNetStream_->deleteLater();
    }
    cameraNetStream_ = connection_ ? new rtmp::MediaStream(connection_, this) : nullptr;
}

void MainViewPresentationModel::setFullScreen(bool fullScreen) {
    const DisplayHook& hook = displayHook();
    // a refusal leaves the display as it was
    if (hook.setFullScreen) (void)hook.setFullScreen(fullScreen);
}

void MainViewPresentationModel::toggleFullScreen() {
    const DisplayHook& hook = displayHook();
    const bool full = hook.isFullScreen && hook.isFullScreen();
    setFullScreen(!full);
}

// ---- one-flag setters ----

void MainViewPresentationModel::setShareInstructionsPopupVisible(bool value) {
    setObservable(isShareInstructionsPopupVisible_, value, "isShareInstructionsPopupVisible",
                  &MainViewPresentationModel::isShareInstructionsPopupVisibleChanged);
}

void MainViewPresentationModel::setTryDownloadAgainVisible(bool value) {
    setObservable(isTryDownloadAgainVisible_, value, "isTryDownloadAgainVisible",
                  &MainViewPresentationModel::isTryDownloadAgainVisibleChanged);
}

void MainViewPresentationModel::setLaunchHostingApplicationViewVisibility(bool value) {
    setObservable(isLaunchHostingApplicationViewVisible_, value, "isLaunchHostingApplicationViewVisible",
                  &MainViewPresentationModel::isLaunchHostingApplicationViewVisibleChanged);
}

void MainViewPresentationModel::setMeetingHostPhotoVisibility(bool value) {
    isMeetingHostPhotoImageVisible_ = value;
}

void MainViewPresentationModel::setWebcamAudioVisible(bool value) {
    setObservable(isWebcamAudioVisible_, value, "isWebcamAudioVisible",
                  &MainViewPresentationModel::isWebcamAudioVisibleChanged);
}

void MainViewPresentationModel::setEndMeetingViewVisible(bool value) {
    setObservable(isEndMeetingViewVisible_, value, "isEndMeetingViewVisible",
                  &MainViewPresentationModel::isEndMeetingViewVisibleChanged);
}

void MainViewPresentationModel::setParticipantListVisible(bool value) {
    setObservable(isParticipantListVisible_, value, "isParticipantListVisible",
                  &MainViewPresentationModel::isParticipantListVisibleChanged);
}

void MainViewPresentationModel::setShareThrobberVisible(bool value) {
    setObservable(isShareThrobberVisible_, value, "isShareThrobberVisible",
                  &MainViewPresentationModel::isShareThrobberVisibleChanged);
}

void MainViewPresentationModel::setPresenterSharingViewVisible(bool value) {
    setObservable(isPresenterSharingViewVisible_, value, "isPresenterSharingViewVisible",
                  &MainViewPresentationModel::isPresenterSharingViewVisibleChanged);
}

void MainViewPresentationModel::setChatListVisible(bool value) {
    setObservable(isChatListVisible_, value, "isChatListVisible",
                  &MainViewPresentationModel::isChatListVisibleChanged);
}

void MainViewPresentationModel::setParticipantsVisible(bool value) {
    setObservable(isParticipantsVisible_, value, "isParticipantsVisible",
                  &MainViewPresentationModel::isParticipantsVisibleChanged);
}

void MainViewPresentationModel::setLeftSidePodBoxVisible(bool value) {
    setObservable(isLeftSidePodBoxVisible_, value, "isLeftSidePodBoxVisible",
                  &MainViewPresentationModel::isLeftSidePodBoxVisibleChanged);
}

void MainViewPresentationModel::setPresentingMode(bool value) {
    isPresenting_ = value;
}

void MainViewPresentationModel::destroy() {
    // a model that is gone from the locator reacts to nothing more
    eventBus().unsubscribeAll(this);
    closeAudioStream();
    closeDesktopStream();
    if (cameraNetStream_) {
        cameraNetStream_->close();
        cameraNetStream_->deleteLater();
        cameraNetStream_ = nullptr;
    }
}

// ---- shared screen ----

void MainViewPresentationModel::createDesktopVideoStream() {
    if (!connection_) {
        SimpleLogger::log(QStringLiteral("no meeting connection for the shared-screen stream"));
        return;
    }
    auto* stream = new rtmp::MediaStream(connection_, this);
    QObject::connect(stream, &rtmp::MediaStream::status, this,
                     &MainViewPresentationModel::desktopVideoNetStatusHandler);
    stream->setBufferTime(bufferTime_);
    auto* client = new DesktopStreamClient(this, stream);
    stream->setClient(client);
    // the stream's video goes to a decoder that lives as long as the stream (its sink)
    auto* decoder = new media::VideoDecoder(stream);
    stream->setSink(decoder);
    // how long the attendee waited for the shared screen
    QObject::connect(
        decoder, &media::VideoFrameSource::frameChanged, this,
        [] { SimpleLogger::log(JoinTiming::text(JoinTiming::markFirstPicture())); },
        Qt::SingleShotConnection);
    desktopNetStream_ = stream;
    desktopStreamClient_ = client;
    desktopVideoDecoder_ = decoder;
}

media::VideoFrameSource* MainViewPresentationModel::desktopVideoSource() const {
    return desktopVideoDecoder_;
}

void MainViewPresentationModel::closeDesktopStream() {
    if (!desktopNetStream_) return;
    rtmp::MediaStream* stream = desktopNetStream_;
    desktopNetStream_ = nullptr;
    desktopStreamClient_ = nullptr;
    desktopVideoDecoder_ = nullptr;
    QObject::disconnect(stream, nullptr, this, nullptr);
    stream->setClient(nullptr);
    stream->close();
    stream->setSink(nullptr);
    stream->deleteLater();
}

void MainViewPresentationModel::desktopVideoNetStatusHandler(const QVariantMap& info) {
    const QString code = rtmp::status::code(info);
    SimpleLogger::log(code);
    if (rtmp::status::level(info) == QLatin1String(rtmp::status::kLevelError) ||
        code == QLatin1String(rtmp::status::kPlayInsufficientBandwidth))
        return;
    if (code == QLatin1String(rtmp::status::kPlayPublishNotify))
        ConnectionEvent(ConnectionEvent::NETSTREAM_PLAY_PUBLISH_NOTIFY).dispatch();
    else if (code == QLatin1String(rtmp::status::kPlayUnpublishNotify))
        ConnectionEvent(ConnectionEvent::NETSTREAM_PLAY_UNPUBLISH_NOTIFY).dispatch();
}

void MainViewPresentationModel::desktopStreamRecord(const QVariant& record) {
    const QVariantMap fields = record.toMap();
    const QString type = fields.value(QStringLiteral("type")).toString().toLower();
    if (record.metaType().id() == QMetaType::QVariantMap && type == Texts::SERVER_FRAME_METADATA)
        SetVideoDimensionsFromServerEvent(fields).dispatch();
    else if (record.metaType().id() == QMetaType::QVariantMap && type == Texts::SERVER_MOUSE_METADATA)
        SetMousePositionServerEvent(fields).dispatch();
    else
        SimpleLogger::log(record);
}

void MainViewPresentationModel::storeVideoDimensions(double width, double height) {
    // a side that is no usable size (missing, 0, negative) keeps the one known so far
    if (usableDimension(width))
        setObservable(videoWidthFromServer_, width, "videoWidthFromServer",
                      &MainViewPresentationModel::videoWidthFromServerChanged);
    if (usableDimension(height))
        setObservable(videoHeightFromServer_, height, "videoHeightFromServer",
                      &MainViewPresentationModel::videoHeightFromServerChanged);
    if (!usableDimension(width) || !usableDimension(height))
        SimpleLogger::log(QVariantMap{{QStringLiteral("unusable shared-screen size"), QStringLiteral("kept")},
                                      {QStringLiteral("width"), width},
                                      {QStringLiteral("height"), height}});
}

void MainViewPresentationModel::setPlayingState(bool on) {
    using M = MainViewPresentationModel;
    setObservable(isVideoContainerBoxVisible_, on, "isVideoContainerBoxVisible",
                  &M::isVideoContainerBoxVisibleChanged);
    setObservable(isDesktopVideoContainerVisible_, on, "isDesktopVideoContainerVisible",
                  &M::isDesktopVideoContainerVisibleChanged);
    setObservable(isBodyMessageBoxVisible_, !on, "isBodyMessageBoxVisible",
                  &M::isBodyMessageBoxVisibleChanged);
    isDesktopNetStreamVideoPlaying_ = on;
    ViewEvent(ViewEvent::STATE_CHANGE).dispatch();
}

void MainViewPresentationModel::startDesktopNetStreamVideo() {
    setPlayingState(true);
}

void MainViewPresentationModel::stopDesktopNetStreamVideo() {
    setPlayingState(false);
}

void MainViewPresentationModel::setMouseCursorVisibility(bool) {
    // the pointer follows isVideoContainerBoxVisible; the screen only needs to look again
    ViewEvent(ViewEvent::STATE_CHANGE).dispatch();
}

// ---- conference audio ----

void MainViewPresentationModel::createAudioStream() {
    if (!connected()) return;
    closeAudioStream();
    auto* stream = new rtmp::MediaStream(connection_, this);
    QObject::connect(stream, &rtmp::MediaStream::status, this, [](const QVariantMap& info) {
        SimpleLogger::_log(
            QVariantMap{{QStringLiteral("name"), NET_STATUS}, {QStringLiteral("event"), info}});
    });
    SimpleLogger::log(QVariantMap{{QStringLiteral("conferenceAudioBufferTime"), conferenceAudioBufferTime_},
                                  {QStringLiteral("audioStreamPath"), audioStreamPath_}});
    stream->setBufferTime(conferenceAudioBufferTime_);
    // sound only: the player takes the audio and lets any picture go
    audioPlayer_ = std::make_unique<media::AudioPlayer>();
    stream->setSink(audioPlayer_.get());
    stream->setVolume(1);
    stream->play(audioStreamPath_);
    audioNetStream_ = stream;
}

void MainViewPresentationModel::closeAudioStream() {
    if (audioNetStream_) {
        rtmp::MediaStream* stream = audioNetStream_;
        audioNetStream_ = nullptr;
        QObject::disconnect(stream, nullptr, this, nullptr);
        stream->close();
        stream->setSink(nullptr);
        stream->deleteLater();
    }
    audioPlayer_.reset();
}

void MainViewPresentationModel::setVolume(double volume) {
    if (audioNetStream_)
        audioNetStream_->setVolume(volume);
    else if (voipManager_)
        voipManager_->setIncomingVolume(volume);
}

#include "MainViewPresentationModel.moc"
