#include "PhoneApp.h"
#include "MeetingRoom.h"
#include "ServiceLogging.h"

#include "media/FlvFile.h"
#include "platform/Clock.h"

#include <QBuffer>
#include <QUuid>

namespace service {

using rtmp::AmfValue;

namespace {
const QString kPlay = QStringLiteral("play");
const QString kPublish = QStringLiteral("publish");
// Connections beyond the call limit that may wait on the phone path (placing a call, say).
constexpr int kSpareConnections = 16;
constexpr double kCallBurst = 50;
constexpr double kCallsPerMinute = 600;
} // namespace

// Hears what one caller publishes and hands it to that caller's call.
class PhoneApp::Recorder : public rtmp::StreamPlayer {
public:
    Recorder(PhoneApp* phone, QString callId) : phone_(phone), callId_(std::move(callId)) {}
    void relay(const rtmp::RtmpMessage& message) override;
    void publishStarted(const rtmp::LiveStream&) override;
    void publishStopped(const rtmp::LiveStream&) override;
    qint64 backlogBytes() const override { return 0; }
    void relayOverflow(const rtmp::LiveStream&, const QString&) override {}

private:
    PhoneApp* phone_;
    QString callId_;
};

struct PhoneApp::Call {
    QString id;
    QString app;
    QString meeting;
    quint64 sessionId = 0;
    QPointer<rtmp::ServerSession> session;
    bool active = true;
    QString endReason;
    qint64 startedMs = 0;
    qint64 endedMs = 0;
    bool publishing = false;
    quint64 audioMessages = 0;
    quint64 audioBytes = 0;
    int audioFormat = -1;
    quint32 firstTimestamp = 0;
    quint32 lastTimestamp = 0;
    bool truncated = false;
    QList<QPair<quint32, QByteArray>> audio;
    qsizetype keptBytes = 0;
    QStringList dtmf;
    QString publishStream; // the registry's name of what this caller publishes
    std::unique_ptr<Recorder> recorder;
};

// Passes the meeting's conference audio on into a phone path's "play" stream.
class PhoneApp::Bridge : public rtmp::StreamPlayer {
public:
    explicit Bridge(QPointer<rtmp::LocalPublisher> out) : out_(std::move(out)) {}
    void relay(const rtmp::RtmpMessage& message) override {
        if (!out_) return;
        if (message.type == rtmp::MsgType::Audio) out_->sendAudio(message.timestamp, message.payload);
    }
    void publishStarted(const rtmp::LiveStream&) override {}
    void publishStopped(const rtmp::LiveStream&) override {}
    qint64 backlogBytes() const override { return 0; }
    void relayOverflow(const rtmp::LiveStream&, const QString&) override {}

private:
    QPointer<rtmp::LocalPublisher> out_;
};

struct PhoneApp::Scope {
    QString app;
    MeetingRoom* room = nullptr;
    int active = 0;
    QPointer<rtmp::LocalPublisher> play;
    std::unique_ptr<Bridge> bridge;
    QString bridgedApp, bridgedStream;
    std::unique_ptr<FlvLoop> loop;
};

struct PhoneApp::Caller {
    QPointer<rtmp::ServerSession> session;
    RateLimit calls{kCallBurst, kCallsPerMinute};
};

void PhoneApp::Recorder::relay(const rtmp::RtmpMessage& message) {
    if (message.type != rtmp::MsgType::Audio || message.payload.isEmpty()) return;
    Call* call = phone_->findCall(callId_);
    if (!call || !call->active) return;
    if (call->audioMessages == 0) {
        call->firstTimestamp = message.timestamp;
        call->audioFormat = (quint8(message.payload[0]) >> 4) & 0x0F;
    }
    ++call->audioMessages;
    call->audioBytes += quint64(message.payload.size());
    call->lastTimestamp = message.timestamp;
    if (call->keptBytes + message.payload.size() <= kMaxRecordingBytes) {
        call->audio.append({message.timestamp, message.payload});
        call->keptBytes += message.payload.size();
    } else {
        call->truncated = true;
    }
}

void PhoneApp::Recorder::publishStarted(const rtmp::LiveStream&) {
    if (Call* call = phone_->findCall(callId_)) call->publishing = true;
}

void PhoneApp::Recorder::publishStopped(const rtmp::LiveStream&) {
    if (Call* call = phone_->findCall(callId_)) call->publishing = false;
}

PhoneApp::PhoneApp(const ServiceConfig& config, rtmp::RtmpServer& server, RoomLookup rooms, QObject* parent)
    : QObject(parent), config_(config), server_(server), rooms_(std::move(rooms)),
      app_(rtmp::normalizeAppPath(config.phoneDirectory)) {}

PhoneApp::~PhoneApp() {
    for (auto& c : calls_)
        stopRecorder(*c);
    for (auto& [app, s] : scopes_) {
        stopFeed(*s);
    }
}

bool PhoneApp::start(QString* error) {
    if (!config_.phoneAudioFlv.isEmpty()) {
        ownAudio_ = FlvMedia::load(config_.phoneAudioFlv, error);
        if (!ownAudio_) return false;
    }
    qCInfo(lcService) << "phone application at" << config_.phoneDirectory;
    return true;
}

bool PhoneApp::handles(const QString& app) const {
    return app == app_ || app.startsWith(app_ + QLatin1Char('/'));
}

MeetingRoom* PhoneApp::roomFor(const QString& app) const {
    if (app == app_) {
        const QString dir = config_.phoneMeeting.isEmpty() && !config_.meetings.isEmpty()
                                ? config_.meetings.first().directory
                                : config_.phoneMeeting;
        return rooms_(dir);
    }
    if (!handles(app)) return nullptr;
    return rooms_(QLatin1Char('/') + app.mid(app_.size() + 1));
}

PhoneApp::Scope& PhoneApp::scope(const QString& app) {
    auto& s = scopes_[app];
    if (!s) {
        s = std::make_unique<Scope>();
        s->app = app;
        s->room = roomFor(app);
    }
    return *s;
}

rtmp::ConnectDecision PhoneApp::admit(rtmp::ServerSession& session, const rtmp::ConnectRequest& request) {
    if (!roomFor(request.app)) {
        qCInfo(lcService) << "phone client" << session.id() << "rejected: no meeting at"
                          << request.app.left(128);
        return rtmp::ConnectDecision::reject(QStringLiteral("There is no meeting at this address."));
    }
    if (int(sessions_.size()) >= config_.maxPhoneCalls + kSpareConnections) {
        qCInfo(lcService) << "phone client" << session.id() << "rejected: the phone service is full";
        return rtmp::ConnectDecision::reject(QStringLiteral("The phone service is busy."));
    }
    auto caller = std::make_unique<Caller>();
    caller->session = &session;
    sessions_[session.id()] = std::move(caller);
    return rtmp::ConnectDecision::accept();
}

void PhoneApp::clientConnected(rtmp::ServerSession& session) {
    scope(session.app());
    qCInfo(lcService) << "phone client" << session.id() << "connected to" << session.app();
    session.call(QStringLiteral("connected"), {QStringLiteral("p%1").arg(session.id())});
}

void PhoneApp::sessionEnded(rtmp::ServerSession* session) {
    if (Call* call = activeCall(*session)) endCall(*call, QStringLiteral("the caller went away"), false);
    sessions_.erase(session->id());
}

PhoneApp::Call* PhoneApp::activeCall(const rtmp::ServerSession& session) const {
    for (const auto& c : calls_)
        if (c->active && c->sessionId == session.id()) return c.get();
    return nullptr;
}

PhoneApp::Call* PhoneApp::findCall(const QString& id) const {
    if (id.isEmpty()) return nullptr;
    for (const auto& c : calls_)
        if (c->id == id) return c.get();
    return nullptr;
}

int PhoneApp::activeCallCount() const {
    return int(std::count_if(calls_.begin(), calls_.end(), [](const auto& c) { return c->active; }));
}

void PhoneApp::handleCall(rtmp::ServerSession& session, rtmp::ServerCall& call) {
    const auto caller = sessions_.find(session.id());
    auto refuse = [&](const QString& why) {
        qCInfo(lcService) << "phone client" << session.id() << "refused" << call.method.left(64) << ":"
                          << why;
        call.fail(why);
    };
    if (caller == sessions_.end()) return refuse(QStringLiteral("not connected"));
    if (!caller->second->calls.take()) return refuse(QStringLiteral("too many calls"));
    const CallParseResult parsed = parseCall(CallScope::Phone, call.method, call.arguments, limits_);
    if (!parsed.ok) return refuse(parsed.error);
    switch (parsed.call.kind) {
    case CallKind::MakeCall:
        makeCall(session, call, parsed.call);
        return;
    case CallKind::Hangup: {
        Call* active = activeCall(session);
        const QString id = parsed.call.texts.value(0);
        if (!active || (!id.isEmpty() && id != active->id)) return refuse(QStringLiteral("no such call"));
        endCall(*active, QStringLiteral("hangup"), true);
        return;
    }
    case CallKind::SendDtmf: {
        Call* active = activeCall(session);
        if (!active) return refuse(QStringLiteral("no call to send tones on"));
        const QString digits = parsed.call.texts.value(0);
        active->dtmf.append(digits);
        while (active->dtmf.size() > kMaxDtmfEntries)
            active->dtmf.removeFirst();
        if (digits == QLatin1String("*8")) {
            Scope& s = scope(session.app());
            const int count = (s.room ? s.room->clientCount() : 0) + s.active;
            session.call(QStringLiteral("onStatus"),
                         {AmfValue::object({{QStringLiteral("level"), QStringLiteral("status")},
                                            {QStringLiteral("code"), QStringLiteral("Conference.HeadCount")},
                                            {QStringLiteral("description"),
                                             QStringLiteral("%1 in the conference").arg(count)},
                                            {QStringLiteral("count"), count}})});
        }
        return;
    }
    default:
        return refuse(QStringLiteral("not a phone call"));
    }
}

void PhoneApp::refuseCall(rtmp::ServerSession& session, const QString& why) {
    qCInfo(lcService) << "phone client" << session.id() << "call refused:" << why;
    session.call(QStringLiteral("onAttach"), {QString()});
    session.call(QStringLiteral("onHangup"), {QString(), why});
}

void PhoneApp::makeCall(rtmp::ServerSession& session, rtmp::ServerCall& call, const ParsedCall& parsed) {
    if (Call* existing = activeCall(session)) {
        session.call(QStringLiteral("onAttach"), {existing->id});
        call.reply(existing->id);
        return;
    }
    Scope& s = scope(session.app());
    if (!s.room) return refuseCall(session, QStringLiteral("there is no meeting to call"));
    if (s.room->hasEnded()) return refuseCall(session, QStringLiteral("the meeting has ended"));
    if (activeCallCount() >= config_.maxPhoneCalls)
        return refuseCall(session, QStringLiteral("all lines are busy"));
    if (!s.room->config().userPin.isEmpty()) {
        // The number stands in for the PIN: the settings lookup gives it out only with the PIN.
        const QString number = s.room->config().settings.value(QStringLiteral("voipAccount"));
        if (number.isEmpty() || !secretsEqual(parsed.texts.value(0), number))
            return refuseCall(session, QStringLiteral("this meeting takes calls only at its own number"));
    }
    auto c = std::make_unique<Call>();
    c->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    c->app = session.app();
    c->meeting = s.room->directory();
    c->sessionId = session.id();
    c->session = &session;
    c->startedMs = platform::Clock::instance().monotonicMs();
    c->publishStream = publishStreamOf(session.id());
    c->recorder = std::make_unique<Recorder>(this, c->id);
    // Playing before the caller publishes is fine: the recorder hears the publish when it starts.
    server_.streams().play(c->app, c->publishStream, c->recorder.get());
    const QString id = c->id;
    calls_.push_back(std::move(c));
    if (++s.active == 1) startFeed(s);
    qCInfo(lcService) << "phone call" << id << "placed into" << s.room->directory();
    session.call(QStringLiteral("onMakeCall"), {id, s.room->directory(), QStringLiteral("connecting")});
    session.call(QStringLiteral("onAttach"), {id});
    session.call(QStringLiteral("callState"), {id, QStringLiteral("connected")});
    call.reply(id);
    trim();
    emit callStarted(id);
}

void PhoneApp::endCall(Call& call, const QString& reason, bool tellCaller) {
    if (!call.active) return;
    call.active = false;
    call.publishing = false;
    call.endReason = reason;
    call.endedMs = platform::Clock::instance().monotonicMs();
    stopRecorder(call);
    const auto it = scopes_.find(call.app);
    if (it != scopes_.end()) {
        Scope& s = *it->second;
        if (--s.active == 0) stopFeed(s);
    }
    qCInfo(lcService) << "phone call" << call.id << "ended:" << reason << "-" << call.audioMessages
                      << "audio messages heard";
    if (tellCaller && call.session) {
        call.session->call(QStringLiteral("callState"), {call.id, QStringLiteral("disconnected")});
        call.session->call(QStringLiteral("onHangup"), {call.id, reason});
    }
    const QString id = call.id;
    trim();
    emit callEnded(id);
}

void PhoneApp::trim() {
    // Ended calls beyond the kept number go, oldest first; active ones always stay.
    int ended = int(std::count_if(calls_.begin(), calls_.end(), [](const auto& c) { return !c->active; }));
    for (auto it = calls_.begin(); it != calls_.end() && ended > kKeptCalls;) {
        if (!(*it)->active) {
            it = calls_.erase(it);
            --ended;
        } else {
            ++it;
        }
    }
}

void PhoneApp::startFeed(Scope& s) {
    s.play = server_.publishLocal(s.app, kPlay);
    if (!s.play) {
        qCWarning(lcService) << "phone path" << s.app << ": the stream \"play\" is taken";
        return;
    }
    const bool ownFile = ownAudio_ && (!s.room || s.room->config().audioFlv != ownAudio_->path);
    if (ownFile) {
        QPointer<rtmp::LocalPublisher> out = s.play;
        s.loop = std::make_unique<FlvLoop>(ownAudio_, [out](const FlvMedia::Tag& tag, quint32 ts) {
            if (out && tag.type == 8) out->sendAudio(ts, tag.body);
        });
        s.loop->start();
    } else if (s.room) {
        s.bridge = std::make_unique<Bridge>(s.play);
        s.bridgedApp = s.room->app();
        s.bridgedStream = s.room->audioStreamName();
        server_.streams().play(s.bridgedApp, s.bridgedStream, s.bridge.get());
    }
}

void PhoneApp::stopFeed(Scope& s) {
    if (s.loop) s.loop->stop();
    s.loop.reset();
    if (s.bridge) server_.streams().stop(s.bridgedApp, s.bridgedStream, s.bridge.get());
    s.bridge.reset();
    if (s.play) s.play->close();
    s.play.clear();
}

bool PhoneApp::mayPublish(rtmp::ServerSession& session, const QString& name, QString* reason) {
    if (name != kPublish || !activeCall(session)) {
        *reason = QStringLiteral("a caller publishes \"publish\" once its call is placed");
        return false;
    }
    return true;
}

QString PhoneApp::publishName(const rtmp::ServerSession& session, const QString& name) const {
    return name == kPublish ? publishStreamOf(session.id()) : name;
}

QString PhoneApp::publishStreamOf(quint64 sessionId) {
    // No caller can ask for this name: a phone path takes no publish but "publish".
    return kPublish + QLatin1Char('#') + QString::number(sessionId);
}

void PhoneApp::stopRecorder(Call& call) {
    if (!call.recorder) return;
    server_.streams().stop(call.app, call.publishStream, call.recorder.get());
    call.recorder.reset();
}

void PhoneApp::meetingEnded(const QString& directory) {
    // By id: ending a call trims the list.
    QStringList ids;
    for (const auto& c : calls_)
        if (c->active && c->meeting == directory) ids << c->id;
    for (const QString& id : ids)
        if (Call* c = findCall(id)) endCall(*c, QStringLiteral("the meeting has ended"), true);
}

bool PhoneApp::mayPlay(rtmp::ServerSession& session, const QString& name, QString* reason) {
    if (name != kPlay || !activeCall(session)) {
        *reason = QStringLiteral("a caller plays \"play\" once its call is placed");
        return false;
    }
    return true;
}

QList<PhoneCallInfo> PhoneApp::calls() const {
    QList<PhoneCallInfo> out;
    const qint64 now = platform::Clock::instance().monotonicMs();
    for (const auto& c : calls_) {
        PhoneCallInfo i;
        i.id = c->id;
        i.app = c->app;
        i.meeting = c->meeting;
        i.sessionId = c->sessionId;
        i.active = c->active;
        i.endReason = c->endReason;
        i.durationMs = (c->active ? now : c->endedMs) - c->startedMs;
        i.publishing = c->publishing;
        i.audioMessages = c->audioMessages;
        i.audioBytes = c->audioBytes;
        i.audioFormat = c->audioFormat;
        i.firstTimestamp = c->firstTimestamp;
        i.lastTimestamp = c->lastTimestamp;
        i.recordingTruncated = c->truncated;
        i.dtmf = c->dtmf;
        out << i;
    }
    return out;
}

QJsonArray PhoneApp::callsJson() const {
    static const QHash<int, QString> formats{{2, QStringLiteral("MP3")},
                                             {4, QStringLiteral("Nellymoser 16 kHz")},
                                             {5, QStringLiteral("Nellymoser 8 kHz")},
                                             {6, QStringLiteral("Nellymoser")},
                                             {10, QStringLiteral("AAC")},
                                             {11, QStringLiteral("Speex")}};
    QJsonArray out;
    for (const PhoneCallInfo& i : calls()) {
        out.append(QJsonObject{
            {QStringLiteral("id"), i.id},
            {QStringLiteral("path"), QLatin1Char('/') + i.app},
            {QStringLiteral("meeting"), i.meeting},
            {QStringLiteral("active"), i.active},
            {QStringLiteral("endReason"), i.endReason},
            {QStringLiteral("durationMs"), double(i.durationMs)},
            {QStringLiteral("publishing"), i.publishing},
            {QStringLiteral("audioMessages"), double(i.audioMessages)},
            {QStringLiteral("audioBytes"), double(i.audioBytes)},
            {QStringLiteral("audioFormat"), i.audioFormat},
            {QStringLiteral("audioCodec"),
             i.audioFormat < 0 ? QString() : formats.value(i.audioFormat, QStringLiteral("other"))},
            {QStringLiteral("audioSpanMs"), double(i.lastTimestamp - i.firstTimestamp)},
            {QStringLiteral("recordingTruncated"), i.recordingTruncated},
            {QStringLiteral("dtmf"), QJsonArray::fromStringList(i.dtmf)},
        });
    }
    return out;
}

QByteArray PhoneApp::recording(const QString& callId) const {
    const Call* c = findCall(callId);
    if (!c) return {};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    media::FlvWriter writer(&buffer);
    writer.writeHeader(true, false);
    for (const auto& [ts, body] : c->audio)
        writer.writeAudio(ts - c->firstTimestamp, body);
    return buffer.data();
}

} // namespace service
