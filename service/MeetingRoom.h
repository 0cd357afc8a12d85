#pragma once
// The media server application of one meeting, at the meeting's directory: who is let in and with
// which role, the participant list, pings, the shared screen (a built-in presenter or any client of
// presenter rank publishing the desktop stream), the conference audio, chat and the meeting commands.
//
// Admission (MeetingAdmission) decides who gets in with which role. Past the meeting's capacity a
// client is let in only to be told (`meetingFullRedirect`), and then waits silent (no id, no pings, no
// list) until it leaves; hosts always get in. A host's chat block holds for the attendee (see
// attendeeKey()) across its connections until a host lifts it. An ended meeting closes its connections
// and lets nobody in until the admin API opens it again.
//
// Every admitted connection gets a fresh client id (`setClientId`), the bandwidth figure (`onBWDone`,
// the configured one: the service measures nothing), a ping (`onClientConnectivityCheck`)
// at once and then at the configured interval, the sharing state when a screen is being shared, and a
// place in the "participantList" shared object (which clients can read but not write). Calls from a
// client are checked by parseCall(), counted against a per-client rate, and host-only ones are refused
// to everybody else; the server never trusts the client id, name or role a call carries and uses its
// own record of the connection instead.

#include "BuiltInPresenter.h"
#include "FlvLoop.h"
#include "MeetingAdmission.h"
#include "MeetingCalls.h"
#include "ServerApplication.h"
#include "ServiceConfig.h"

#include "platform/Timer.h"
#include "rtmp/server/RtmpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <deque>
#include <map>
#include <memory>

namespace service {

struct RoomClientInfo {
    quint64 sessionId = 0;
    QString clientId;
    QString name;
    QString meetingMode; // what the server granted
    QString transport;   // rtmp, rtmps, rtmpt, ...
    bool amf3 = false;
    bool chatBlocked = false;
    bool pingsPaused = false;
    bool ready = false; // sent clientReady on this connection
    quint64 pingsSent = 0;
    qint64 connectedForMs = 0;
};

class MeetingRoom : public QObject, public ServerApplication {
    Q_OBJECT
public:
    static constexpr int kMaxQuestions = 200;
    // Participant list updates wait this long so that a burst of joins makes one update.
    static constexpr int kListUpdateDelayMs = 20;
    // Clients past the capacity that may wait at once, told and silent; more are turned away.
    static constexpr int kMaxWaitingPastCapacity = 100;
    static constexpr int kMaxBlockedAttendees = 1000;
    // How long after `endMeeting` the meeting's connections close.
    static constexpr int kEndCloseDelayMs = 500;

    MeetingRoom(const MeetingConfig& meeting, const ServiceConfig& service, rtmp::RtmpServer& server,
                QObject* parent = nullptr);
    ~MeetingRoom() override;

    const MeetingConfig& config() const { return meeting_; }
    QString directory() const { return meeting_.directory; }
    // The RTMP application path (the directory without its leading "/").
    QString app() const { return app_; }
    QString desktopStreamName() const { return desktopStream_; }
    QString audioStreamName() const { return audioStream_; }
    QString webcamStreamName() const { return webcamStream_; }

    // Loads the media files and starts the conference audio (and the presenter when it starts by
    // itself). False with the reason when a media file cannot be used.
    bool start(QString* error);

    // ---- from the RTMP server ----
    rtmp::ConnectDecision admit(rtmp::ServerSession& session, const rtmp::ConnectRequest& request) override;
    void clientConnected(rtmp::ServerSession& session) override;
    void sessionEnded(rtmp::ServerSession* session) override;
    void handleCall(rtmp::ServerSession& session, rtmp::ServerCall& call) override;
    bool mayPublish(rtmp::ServerSession& session, const QString& name, QString* reason) override;
    bool mayPlay(rtmp::ServerSession& session, const QString& name, QString* reason) override;
    // Only clients in the meeting see its participant list (not those told that it is full).
    bool mayUseSharedObject(const rtmp::ServerSession& session, const QString& name) override;

    // ---- state ----
    int clientCount() const { return int(order_.size()); }
    // Clients told that the meeting is full that have not left yet.
    int waitingPastCapacity() const;
    QList<RoomClientInfo> clients() const;
    // The participant list as it is sent: {name, id, meetingMode} per admitted client, in join order.
    rtmp::AmfValue participantList() const;
    bool isSharing() const { return sharing_; }
    int screenWidth() const { return width_; }
    int screenHeight() const { return height_; }
    bool presenterRunning() const { return presenter_.isRunning(); }
    bool conferenceAudioRunning() const { return audioLoop_ && audioLoop_->isRunning(); }
    QJsonArray chatHistoryJson() const;
    QJsonArray questionsJson() const;
    QJsonObject stateJson() const;

    // ---- what the admin API does ----
    bool postHostChat(const QString& content, const QString& name, QString* error);
    bool setChatBlocked(const QString& clientId, bool blocked, QString* error);
    bool dropClient(const QString& clientId, QString* error);
    bool setPingsPaused(const QString& clientId, bool paused, QString* error);
    bool startPresenter(QString* error);
    void stopPresenter();
    // Thousandths of the screen's width and height (0..1000); stops the presenter's own pointer motion.
    bool movePointer(int x, int y, QString* error);
    bool setScreenSize(int width, int height, QString* error);
    // Tells every client, closes their connections shortly after and refuses admission until open().
    void endMeeting(const QString& why);
    void open();
    bool hasEnded() const { return ended_; }

signals:
    void sharingChanged(bool sharing);
    void participantsChanged();
    void ended();

private:
    struct Client;
    class ScreenWatcher;
    friend class ScreenWatcher;

    Client* find(const rtmp::ServerSession& session) const;
    Client* findById(const QString& clientId) const;
    QList<Client*> admitted() const;
    void refuse(Client* client, rtmp::ServerCall& call, const QString& why);
    void scheduleListUpdate();
    void publishParticipantList();
    void ping(Client& client);
    void sendSharingState(Client& client);
    void announceSharing(rtmp::ServerSession& session);
    static QString attendeeKey(const Client& client);
    void broadcast(const QString& method, const QList<rtmp::AmfValue>& arguments);
    void broadcastState(const rtmp::AmfValue& state);
    void relayChat(const rtmp::AmfValue& chat);
    bool rememberChat(const rtmp::AmfValue& chat);
    void sharingStarted();
    void sharingStopped();
    void screenData(const QList<rtmp::AmfValue>& values);
    QString freshClientId() const;

    void createChatMessage(Client& client, rtmp::ServerCall& call, const ParsedCall& parsed);
    void meetingCommand(Client& client, rtmp::ServerCall& call, const ParsedCall& parsed);

    MeetingConfig meeting_;
    const ServiceConfig& service_;
    rtmp::RtmpServer& server_;
    QString app_;
    QString desktopStream_;
    QString audioStream_;
    QString webcamStream_;
    CallLimits limits_;

    std::map<quint64, std::unique_ptr<Client>> clients_; // by session id, admitted or not
    std::vector<quint64> order_;                         // admitted clients, in join order
    platform::Timer listTimer_;
    MeetingAdmission admission_;
    bool ended_ = false;
    QSet<QString> blockedAttendees_; // chat blocks, by attendeeKey()

    std::deque<rtmp::AmfValue> chatHistory_;
    struct Question {
        QString guid, participantName, question;
    };
    std::deque<Question> questions_;
    bool recording_ = false;
    bool lineLocked_ = false;
    bool lineMuted_ = false;

    std::unique_ptr<ScreenWatcher> watcher_;
    bool sharing_ = false;
    int width_ = 1280;
    int height_ = 800;
    BuiltInPresenter presenter_;

    std::shared_ptr<const FlvMedia> audioMedia_;
    QPointer<rtmp::LocalPublisher> audioPublisher_;
    std::unique_ptr<FlvLoop> audioLoop_;
};

} // namespace service
