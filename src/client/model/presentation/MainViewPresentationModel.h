#pragma once
// The state and commands behind the meeting screens: the meeting's configuration read once at
// creation, the participants pod and the other panel flags, the client's meeting commands to the media
// server, the role tests and visibility rules, the phone-audio pass-through to the VoIP manager, and
// the two live play streams of the meeting connection: the presenter's shared screen (with its frame
// and pointer records) and the conference audio.
//
// One model per meeting, made by the model locator right after the meeting; creating it starts the
// VoIP manager the first time. destroy() closes its streams and ends its subscriptions.
//
// Meeting commands go as one remote call each and are dropped, without a report, while the meeting
// connection is not connected; a command that carries the client ID carries none (null) before the
// server has assigned one.

#include "model/presentation/AbstractPresentationModel.h"

#include <QHash>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <limits>
#include <memory>

#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/MediaStream.h"

class IVoipManager;
namespace media {
class VideoDecoder;
class VideoFrameSource;
} // namespace media
class Meeting;
namespace media {
class AudioPlayer;
}
namespace rtmp {
class RemoteSharedObject;
}

class MainViewPresentationModel final : public AbstractPresentationModel {
    Q_OBJECT
    // configuration
    Q_PROPERTY(int bufferTime READ bufferTime CONSTANT)
    Q_PROPERTY(double conferenceAudioBufferTime READ conferenceAudioBufferTime CONSTANT)
    Q_PROPERTY(QString desktopStreamPath READ desktopStreamPath CONSTANT)
    Q_PROPERTY(QString audioStreamPath READ audioStreamPath CONSTANT)
    Q_PROPERTY(QString endMeetingRedirect READ endMeetingRedirect)
    Q_PROPERTY(QString helpLink READ helpLink CONSTANT)
    Q_PROPERTY(bool connected READ connected)
    Q_PROPERTY(QString clientId READ clientId)
    // panel flags (observable)
    Q_PROPERTY(bool participantTabsVisible READ participantTabsVisible NOTIFY participantTabsVisibleChanged)
    Q_PROPERTY(bool participantCollapseButtonVisible READ participantCollapseButtonVisible NOTIFY
                   participantCollapseButtonVisibleChanged)
    Q_PROPERTY(QString participantCollapseButtonText READ participantCollapseButtonText NOTIFY
                   participantCollapseButtonTextChanged)
    Q_PROPERTY(bool isParticipantsVisible READ isParticipantsVisible NOTIFY isParticipantsVisibleChanged)
    Q_PROPERTY(bool isChatListVisible READ isChatListVisible NOTIFY isChatListVisibleChanged)
    Q_PROPERTY(
        bool isParticipantListVisible READ isParticipantListVisible NOTIFY isParticipantListVisibleChanged)
    Q_PROPERTY(
        bool isLeftSidePodBoxVisible READ isLeftSidePodBoxVisible NOTIFY isLeftSidePodBoxVisibleChanged)
    Q_PROPERTY(bool isLaunchHostingApplicationViewVisible READ isLaunchHostingApplicationViewVisible NOTIFY
                   isLaunchHostingApplicationViewVisibleChanged)
    Q_PROPERTY(
        bool isEndMeetingViewVisible READ isEndMeetingViewVisible NOTIFY isEndMeetingViewVisibleChanged)
    Q_PROPERTY(bool isPresenterDefaultViewVisible READ isPresenterDefaultViewVisible NOTIFY
                   isPresenterDefaultViewVisibleChanged)
    Q_PROPERTY(bool isPresenterSharingViewVisible READ isPresenterSharingViewVisible NOTIFY
                   isPresenterSharingViewVisibleChanged)
    Q_PROPERTY(bool isWebcamAudioVisible READ isWebcamAudioVisible NOTIFY isWebcamAudioVisibleChanged)
    Q_PROPERTY(bool isShareThrobberVisible READ isShareThrobberVisible NOTIFY isShareThrobberVisibleChanged)
    Q_PROPERTY(bool isShareInstructionsPopupVisible READ isShareInstructionsPopupVisible NOTIFY
                   isShareInstructionsPopupVisibleChanged)
    Q_PROPERTY(
        bool isTryDownloadAgainVisible READ isTryDownloadAgainVisible NOTIFY isTryDownloadAgainVisibleChanged)
    // not observable
    Q_PROPERTY(bool isMeetingHostPhotoImageVisible READ isMeetingHostPhotoImageVisible)
    Q_PROPERTY(bool isCameraPlaying READ isCameraPlaying)
    Q_PROPERTY(bool isDesktopNetStreamVideoPlaying READ isDesktopNetStreamVideoPlaying)
    // the shared screen (observable)
    Q_PROPERTY(double videoWidthFromServer READ videoWidthFromServer NOTIFY videoWidthFromServerChanged)
    Q_PROPERTY(double videoHeightFromServer READ videoHeightFromServer NOTIFY videoHeightFromServerChanged)
    Q_PROPERTY(bool isDesktopVideoContainerVisible READ isDesktopVideoContainerVisible NOTIFY
                   isDesktopVideoContainerVisibleChanged)
    Q_PROPERTY(bool isVideoContainerBoxVisible READ isVideoContainerBoxVisible NOTIFY
                   isVideoContainerBoxVisibleChanged)
    Q_PROPERTY(
        bool isBodyMessageBoxVisible READ isBodyMessageBoxVisible NOTIFY isBodyMessageBoxVisibleChanged)
public:
    static constexpr double kDefaultVideoWidth = 1280;
    static constexpr double kDefaultVideoHeight = 800;
    static constexpr double kDefaultConferenceAudioBufferTime = 0.1;
    static constexpr double kDefaultCameraQuality = 80;
    // The type of addConnectionEventListener for the connection's status reports.
    static inline const QString NET_STATUS = QStringLiteral("netStatus");

    // The application window's display mode. Both functions may be empty (no window: nothing happens).
    struct DisplayHook {
        std::function<bool()> isFullScreen;
        // Asks for full screen (true) or normal (false); false when the platform refused.
        std::function<bool(bool fullScreen)> setFullScreen;
    };
    // Replaces the application window (tests); an empty hook restores the real one.
    static void setDisplayHook(DisplayHook hook);

    MainViewPresentationModel(ConstructionKey key, QObject* parent = nullptr);
    ~MainViewPresentationModel() override;

    // ---- configuration, read at creation ----
    int bufferTime() const { return bufferTime_; }
    double conferenceAudioBufferTime() const { return conferenceAudioBufferTime_; }
    QString desktopStreamPath() const { return desktopStreamPath_; }
    QString audioStreamPath() const { return audioStreamPath_; }
    double cameraWidth() const { return cameraWidth_; }
    double cameraHeight() const { return cameraHeight_; }
    double cameraFPS() const { return cameraFPS_; }
    double cameraBandwidth() const { return cameraBandwidth_; }
    double cameraQuality() const { return cameraQuality_; }
    QString cameraStreamPath() const { return cameraStreamPath_; }
    bool isHideWhiteBarForNonHost() const { return isHideWhiteBarForNonHost_; }
    bool askQuestionButtonVisible() const { return askQuestionButtonVisible_; }
    QString helpLink() const;

    // ---- links ----
    rtmp::MediaConnection* connection() const { return connection_; }
    IVoipManager* voipManager() const { return voipManager_.get(); }
    rtmp::MediaStream* cameraNetStream() const { return cameraNetStream_; }
    rtmp::MediaStream* desktopNetStream() const { return desktopNetStream_; }
    // The pictures of the shared-screen stream: its decoder, made with the stream and gone with it.
    media::VideoFrameSource* desktopVideoSource() const;
    rtmp::MediaStream* audioNetStream() const { return audioNetStream_; }
    // What the conference audio plays through while an audio stream exists.
    media::AudioPlayer* audioPlayer() const { return audioPlayer_.get(); }

    // ---- share identity ----
    QString currentStreamId;
    QString currentPermissionId;
    bool isPresenting() const { return isPresenting_; }

    // ---- meeting commands ----
    Q_INVOKABLE void clientReady();
    void sendQuestion(const QString& question, rtmp::Responder responder);
    Q_INVOKABLE void sendQuestion(const QString& question) { sendQuestion(question, rtmp::Responder{}); }
    Q_INVOKABLE void deleteQuestion(const QVariant& questionId);
    void startRecord(rtmp::Responder responder = {});
    void stopRecord(rtmp::Responder responder = {});
    void getLogo(rtmp::Responder responder = {});
    void disconnectMe(rtmp::Responder responder = {});
    Q_INVOKABLE void endMeeting();
    Q_INVOKABLE void lockConferenceLine();
    Q_INVOKABLE void muteConferenceLine();
    void updateCurrentShareStream(rtmp::Responder responder, bool useCurrentStream = false);
    Q_INVOKABLE void updatePermission();
    Q_INVOKABLE void javascriptMessage(const QString& message);
    // The ID updateCurrentShareStream sends.
    QVariant shareId(bool useCurrentStream) const;

    // ---- connection access ----
    bool connected() const;
    // Empty before the server assigned one (the commands send none then).
    QString clientId() const;
    // Opens the non-persistent shared object `name` at the meeting connection's address, calls
    // `listener` (while `owner` exists) with each synchronisation and connects it. None without a
    // meeting connection.
    QSharedPointer<rtmp::RemoteSharedObject>
    getSharedObject(const QString& name, QObject* owner, std::function<void(const QVariantList&)> listener);
    // Listeners on the meeting connection's own events; NET_STATUS is its status reports.
    bool addConnectionEventListener(const QString& type, QObject* owner,
                                    std::function<void(const QVariantMap&)> listener);
    void removeConnectionEventListener(const QString& type, QObject* owner);

    // ---- VoIP pass-through ----
    Q_INVOKABLE void attachSharedMicrophone();
    Q_INVOKABLE void detachSharedMicrophone();
    Q_INVOKABLE void muteMicrophone(bool mute);
    Q_INVOKABLE void changeVolumeVoip(double volume);
    Q_INVOKABLE void countConferenceParticipants();

    // ---- role tests and visibility rules (read at each call) ----
    Q_INVOKABLE bool isHostMode() const;
    Q_INVOKABLE bool isPresenterMode() const;
    Q_INVOKABLE bool isAskQuestionButtonVisible() const;
    Q_INVOKABLE bool isExtraParticipantInfoVisible() const;
    Q_INVOKABLE bool showConferenceOptions() const;
    Q_INVOKABLE bool isConferenceSidbarVisible() const;
    Q_INVOKABLE bool isConferenceMuteButtonVisible() const;
    Q_INVOKABLE bool canRecord() const;
    Q_INVOKABLE bool hasMeetingHostLogo() const;
    QString endMeetingRedirect() const;
    Q_INVOKABLE void assignLaunchHostingApplicationViewVisibility();
    Q_INVOKABLE void setPresenterViewState(const QString& state);

    // ---- other operations ----
    // Opens the screen-sharing application's launch page: screenShareUrl, "&uniqueId=" and the ID
    // percent-encoded. False when the browser refused the address.
    Q_INVOKABLE bool launchMeetingHostApplication(const QString& uniqueId);
    QString meetingHostApplicationUrl(const QString& uniqueId) const;
    Q_INVOKABLE void publishCamera();
    Q_INVOKABLE void unpublishCamera();
    Q_INVOKABLE void setCameraPlayingState(bool playing);
    Q_INVOKABLE void toggleCameraPlayingState();
    // A new stream on the meeting connection (the previous one is closed); nothing is published.
    Q_INVOKABLE void createCameraNetStream();
    Q_INVOKABLE void setFullScreen(bool fullScreen);
    Q_INVOKABLE void toggleFullScreen();

    Q_INVOKABLE void setShareInstructionsPopupVisible(bool value);
    Q_INVOKABLE void setTryDownloadAgainVisible(bool value);
    Q_INVOKABLE void setLaunchHostingApplicationViewVisibility(bool value);
    Q_INVOKABLE void setMeetingHostPhotoVisibility(bool value);
    Q_INVOKABLE void setWebcamAudioVisible(bool value);
    Q_INVOKABLE void setEndMeetingViewVisible(bool value);
    Q_INVOKABLE void setParticipantListVisible(bool value);
    Q_INVOKABLE void setShareThrobberVisible(bool value);
    Q_INVOKABLE void setPresenterSharingViewVisible(bool value);
    Q_INVOKABLE void setChatListVisible(bool value);
    Q_INVOKABLE void setParticipantsVisible(bool value);
    Q_INVOKABLE void setLeftSidePodBoxVisible(bool value);
    Q_INVOKABLE void setPresentingMode(bool value);

    // Closes the conference audio and the shared-screen stream (and the camera stream) and ends the
    // subscriptions.
    Q_INVOKABLE void destroy();

    // ---- shared screen and conference audio ----
    // A new shared-screen stream with the status handler, the buffer and the record handler; the
    // caller attaches it to a video surface and plays desktopStreamPath. One kept before is not closed.
    Q_INVOKABLE void createDesktopVideoStream();
    Q_INVOKABLE void closeDesktopStream();
    void desktopVideoNetStatusHandler(const QVariantMap& info);
    // A data record of the shared-screen stream ("frame", "mouse").
    void desktopStreamRecord(const QVariant& record);
    Q_INVOKABLE void startDesktopNetStreamVideo();
    Q_INVOKABLE void stopDesktopNetStreamVideo();
    Q_INVOKABLE void setMouseCursorVisibility(bool visible);
    Q_INVOKABLE void createAudioStream();
    Q_INVOKABLE void closeAudioStream();
    Q_INVOKABLE void setVolume(double volume);

    // ---- flags ----
    bool participantTabsVisible() const { return participantTabsVisible_; }
    bool participantCollapseButtonVisible() const { return participantCollapseButtonVisible_; }
    QString participantCollapseButtonText() const { return participantCollapseButtonText_; }
    bool isParticipantsVisible() const { return isParticipantsVisible_; }
    bool isChatListVisible() const { return isChatListVisible_; }
    bool isParticipantListVisible() const { return isParticipantListVisible_; }
    bool isLeftSidePodBoxVisible() const { return isLeftSidePodBoxVisible_; }
    bool isLaunchHostingApplicationViewVisible() const { return isLaunchHostingApplicationViewVisible_; }
    bool isEndMeetingViewVisible() const { return isEndMeetingViewVisible_; }
    bool isPresenterDefaultViewVisible() const { return isPresenterDefaultViewVisible_; }
    bool isPresenterSharingViewVisible() const { return isPresenterSharingViewVisible_; }
    bool isWebcamAudioVisible() const { return isWebcamAudioVisible_; }
    bool isShareThrobberVisible() const { return isShareThrobberVisible_; }
    bool isShareInstructionsPopupVisible() const { return isShareInstructionsPopupVisible_; }
    bool isTryDownloadAgainVisible() const { return isTryDownloadAgainVisible_; }
    bool isMeetingHostPhotoImageVisible() const { return isMeetingHostPhotoImageVisible_; }
    bool isCameraPlaying() const { return isCameraPlaying_; }
    bool isDesktopNetStreamVideoPlaying() const { return isDesktopNetStreamVideoPlaying_; }
    double videoWidthFromServer() const { return videoWidthFromServer_; }
    double videoHeightFromServer() const { return videoHeightFromServer_; }
    bool isDesktopVideoContainerVisible() const { return isDesktopVideoContainerVisible_; }
    bool isVideoContainerBoxVisible() const { return isVideoContainerBoxVisible_; }
    bool isBodyMessageBoxVisible() const { return isBodyMessageBoxVisible_; }

signals:
    void participantTabsVisibleChanged();
    void participantCollapseButtonVisibleChanged();
    void participantCollapseButtonTextChanged();
    void isParticipantsVisibleChanged();
    void isChatListVisibleChanged();
    void isParticipantListVisibleChanged();
    void isLeftSidePodBoxVisibleChanged();
    void isLaunchHostingApplicationViewVisibleChanged();
    void isEndMeetingViewVisibleChanged();
    void isPresenterDefaultViewVisibleChanged();
    void isPresenterSharingViewVisibleChanged();
    void isWebcamAudioVisibleChanged();
    void isShareThrobberVisibleChanged();
    void isShareInstructionsPopupVisibleChanged();
    void isTryDownloadAgainVisibleChanged();
    void videoWidthFromServerChanged();
    void videoHeightFromServerChanged();
    void isDesktopVideoContainerVisibleChanged();
    void isVideoContainerBoxVisibleChanged();
    void isBodyMessageBoxVisibleChanged();

protected:
    void initialize() override;

private:
    void readConfiguration();
    void configureParticipantsPod();
    void setPlayingState(bool on);
    void storeVideoDimensions(double width, double height);
    // One meeting command: dropped while not connected.
    void command(const QString& method, const rtmp::Responder& responder, const QVariantList& arguments);
    QVariant clientIdArgument() const;
    Meeting* currentMeeting() const;

    // configuration
    int bufferTime_ = 0;
    double conferenceAudioBufferTime_ = kDefaultConferenceAudioBufferTime;
    QString desktopStreamPath_;
    QString audioStreamPath_;
    double cameraWidth_ = std::numeric_limits<double>::quiet_NaN();
    double cameraHeight_ = std::numeric_limits<double>::quiet_NaN();
    double cameraFPS_ = std::numeric_limits<double>::quiet_NaN();
    double cameraBandwidth_ = std::numeric_limits<double>::quiet_NaN();
    double cameraQuality_ = kDefaultCameraQuality;
    QString cameraStreamPath_;
    QString storedEndMeetingRedirect_;
    bool isHideWhiteBarForNonHost_ = false;
    bool askQuestionButtonVisible_ = false;

    // links
    QPointer<Meeting> meeting_;
    QPointer<rtmp::MediaConnection> connection_;
    std::shared_ptr<IVoipManager> voipManager_;
    QPointer<rtmp::MediaStream> cameraNetStream_;
    QPointer<rtmp::MediaStream> desktopNetStream_;
    QPointer<media::VideoDecoder> desktopVideoDecoder_;
    QPointer<QObject> desktopStreamClient_;
    QPointer<rtmp::MediaStream> audioNetStream_;
    std::unique_ptr<media::AudioPlayer> audioPlayer_;
    QHash<QPair<QString, const QObject*>, QMetaObject::Connection> connectionListeners_;

    bool isPresenting_ = false;

    // flags
    bool participantTabsVisible_ = false;
    bool participantCollapseButtonVisible_ = false;
    QString participantCollapseButtonText_;
    bool isParticipantsVisible_ = true;
    bool isChatListVisible_ = false;
    bool isParticipantListVisible_ = false;
    bool isLeftSidePodBoxVisible_ = true;
    bool isLaunchHostingApplicationViewVisible_ = false;
    bool isEndMeetingViewVisible_ = false;
    bool isPresenterDefaultViewVisible_ = true;
    bool isPresenterSharingViewVisible_ = false;
    bool isWebcamAudioVisible_ = false;
    bool isShareThrobberVisible_ = false;
    bool isShareInstructionsPopupVisible_ = false;
    bool isTryDownloadAgainVisible_ = false;
    bool isMeetingHostPhotoImageVisible_ = false;
    bool isCameraPlaying_ = false;

    // shared screen
    double videoWidthFromServer_ = kDefaultVideoWidth;
    double videoHeightFromServer_ = kDefaultVideoHeight;
    bool isDesktopNetStreamVideoPlaying_ = false;
    bool isDesktopVideoContainerVisible_ = false;
    bool isVideoContainerBoxVisible_ = false;
    bool isBodyMessageBoxVisible_ = false;
};
