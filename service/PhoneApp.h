#pragma once
// The VoIP phone application: callers connect to the phone path (or to "<phone path>/<meeting
// directory>" for a given meeting), place a call with "makeCall", hear the meeting's conference audio
// on the stream "play" and speak on the stream "publish", send touch tones with "sendDTMF" ("*8" asks
// for the head count) and end with "hangup".
//
// Calls the server makes on a caller: `connected` once the connection is up; `onMakeCall(callId,
// meeting, state)`, `onAttach(callId)` and `callState(callId, "connected")` when a call is placed
// (`onAttach("")` and `onHangup("", reason)` when it is refused); `onStatus` with an info object
// {level "status", code "Conference.HeadCount", description, count} for "*8"; `callState(callId,
// "disconnected")` and `onHangup(callId, reason)` when it ends.
//
// A meeting with a user PIN takes only calls whose number is the meeting's `voipAccount` setting (the
// settings lookup hands it out with the PIN); a meeting without a PIN takes any call. Streams follow
// the call: "play" and "publish" may be played and published only by a connection with a call, and the
// conference audio is fed into "play" only while the path has calls. Every caller publishes the name
// "publish", which the server keeps apart per connection, so that any number of callers on one path
// speak at once. What a caller says is counted and kept (up to a bound) per call, so a test can check
// it; the last calls stay listed after they end. A meeting that ends hangs up its calls, and an ended
// meeting takes none.

#include "FlvLoop.h"
#include "MeetingCalls.h"
#include "ServerApplication.h"
#include "ServiceConfig.h"

#include "rtmp/server/RtmpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace service {

class MeetingRoom;

struct PhoneCallInfo {
    QString id;
    QString app;     // the phone path the caller used
    QString meeting; // the meeting's directory
    quint64 sessionId = 0;
    bool active = false;
    QString endReason;
    qint64 durationMs = 0;
    bool publishing = false;
    quint64 audioMessages = 0;
    quint64 audioBytes = 0;
    int audioFormat = -1; // FLV sound format of the first audio message (11 Speex)
    quint32 firstTimestamp = 0;
    quint32 lastTimestamp = 0;
    bool recordingTruncated = false;
    QStringList dtmf;
};

class PhoneApp : public QObject, public ServerApplication {
    Q_OBJECT
public:
    using RoomLookup = std::function<MeetingRoom*(const QString& directory)>;

    static constexpr int kKeptCalls = 32;
    static constexpr qsizetype kMaxRecordingBytes = 2 * 1024 * 1024;
    static constexpr int kMaxDtmfEntries = 32;

    PhoneApp(const ServiceConfig& config, rtmp::RtmpServer& server, RoomLookup rooms,
             QObject* parent = nullptr);
    ~PhoneApp() override;

    bool start(QString* error);

    // Whether an application path is the phone's (the phone path or one below it).
    bool handles(const QString& app) const;
    QString app() const { return app_; }

    // ---- from the RTMP server ----
    rtmp::ConnectDecision admit(rtmp::ServerSession& session, const rtmp::ConnectRequest& request) override;
    void clientConnected(rtmp::ServerSession& session) override;
    void sessionEnded(rtmp::ServerSession* session) override;
    void handleCall(rtmp::ServerSession& session, rtmp::ServerCall& call) override;
    bool mayPublish(rtmp::ServerSession& session, const QString& name, QString* reason) override;
    bool mayPlay(rtmp::ServerSession& session, const QString& name, QString* reason) override;
    QString publishName(const rtmp::ServerSession& session, const QString& name) const override;

    // Hangs up every call into the meeting at `directory`.
    void meetingEnded(const QString& directory);

    // ---- state ----
    int activeCallCount() const;
    QList<PhoneCallInfo> calls() const;
    QJsonArray callsJson() const;
    // What the caller said, as an FLV file (audio only); empty when there is no such call.
    QByteArray recording(const QString& callId) const;

signals:
    void callStarted(const QString& callId);
    void callEnded(const QString& callId);

private:
    struct Call;
    struct Scope;
    struct Caller;
    class Recorder;
    class Bridge;
    friend class Recorder;

    MeetingRoom* roomFor(const QString& app) const;
    Scope& scope(const QString& app);
    Call* activeCall(const rtmp::ServerSession& session) const;
    Call* findCall(const QString& id) const;
    void makeCall(rtmp::ServerSession& session, rtmp::ServerCall& call, const ParsedCall& parsed);
    void endCall(Call& call, const QString& reason, bool tellCaller);
    void refuseCall(rtmp::ServerSession& session, const QString& why);
    void startFeed(Scope& scope);
    void stopFeed(Scope& scope);
    void trim();
    void stopRecorder(Call& call);
    static QString publishStreamOf(quint64 sessionId);

    const ServiceConfig& config_;
    rtmp::RtmpServer& server_;
    RoomLookup rooms_;
    QString app_;
    CallLimits limits_;
    std::shared_ptr<const FlvMedia> ownAudio_; // when the phone has a file of its own
    std::map<quint64, std::unique_ptr<Caller>> sessions_;
    std::map<QString, std::unique_ptr<Scope>> scopes_;
    std::deque<std::unique_ptr<Call>> calls_;
};

} // namespace service
