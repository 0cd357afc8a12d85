#include "MeetingRoom.h"
#include "ServiceLogging.h"

#include "platform/Clock.h"
#include "rtmp/amf/AmfCommand.h"

#include <QUuid>
#include <cmath>

namespace service {

using rtmp::AmfValue;

namespace {

const QString kParticipantList = QStringLiteral("participantList");
const QString kHost = QStringLiteral("host");
const QString kPresenter = QStringLiteral("presenter");
const QString kParticipant = QStringLiteral("participant");

// Calls a client may make at once and per minute (chat has its own, configured, bound).
constexpr double kCallBurst = 200;
constexpr double kCallsPerMinute = 6000;
// Refused calls after which a client is dropped: it is not one of ours.
constexpr int kMaxRefusedCalls = 500;

AmfValue chatObject(const QString& chatId, const QString& content, const QString& name,
                    const QString& clientId, const QString& mode) {
    return AmfValue::object({{QStringLiteral("chatId"), chatId},
                             {QStringLiteral("content"), content},
                             {QStringLiteral("participantName"), name},
                             {QStringLiteral("clientId"), clientId},
                             {QStringLiteral("clientMeetingMode"), mode}});
}

QString shortUuid() {
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

} // namespace

// ---- clients ----

struct MeetingRoom::Client {
    quint64 sessionId = 0;
    QPointer<rtmp::ServerSession> session;
    QString peer;
    QString clientId;
    QString name;
    QString mode;
    bool admitted = false;
    bool overflow = false;
    bool blocked = false;
    bool pingsPaused = false;
    bool ready = false;
    qint64 joinedMs = 0;
    quint64 pingsSent = 0;
    std::unique_ptr<platform::Timer> pingTimer;
    RateLimit calls{kCallBurst, kCallsPerMinute};
    RateLimit chat;
    int refused = 0;
};

// Follows the desktop stream like a player that never falls behind: tells the room when a publish
// starts and stops, whoever publishes, and reads the frame records that travel on it.
class MeetingRoom::ScreenWatcher : public rtmp::StreamPlayer {
public:
    explicit ScreenWatcher(MeetingRoom* room) : room_(room) {}
    void relay(const rtmp::RtmpMessage& message) override {
        if (message.type != rtmp::MsgType::DataAmf0 && message.type != rtmp::MsgType::DataAmf3) return;
        auto values = rtmp::decodeCommandValues(message.payload, message.type == rtmp::MsgType::DataAmf3);
        if (values.ok()) room_->screenData(values.value());
    }
    void publishStarted(const rtmp::LiveStream&) override { room_->sharingStarted(); }
    void publishStopped(const rtmp::LiveStream&) override { room_->sharingStopped(); }
    qint64 backlogBytes() const override { return 0; }
    void relayOverflow(const rtmp::LiveStream&, const QString&) override {}

private:
    MeetingRoom* room_;
};

MeetingRoom::MeetingRoom(const MeetingConfig& meeting, const ServiceConfig& service, rtmp::RtmpServer& server,
                         QObject* parent)
    : QObject(parent), meeting_(meeting), service_(service), server_(server),
      app_(rtmp::normalizeAppPath(meeting.directory)),
      desktopStream_(meeting_.settings.value(QStringLiteral("desktopStream"), QStringLiteral("desktop"))),
      admission_(meeting_, limits_.maxNameCharacters),
      presenter_(server, app_, desktopStream_, meeting_.directory, meeting_.pointerIntervalMs) {
    audioStream_ = meeting_.settings.value(QStringLiteral("audioStream"), QStringLiteral("conference"));
    webcamStream_ = meeting_.settings.value(QStringLiteral("webcamStream"), QStringLiteral("webcam"));
    width_ = meeting_.screenWidth;
    height_ = meeting_.screenHeight;
    limits_.maxChatCharacters = service_.chatMaxCharacters;

    listTimer_.setSingleShot(true);
    connect(&listTimer_, &platform::Timer::timeout, this, &MeetingRoom::publishParticipantList);
}

MeetingRoom::~MeetingRoom() {
    stopPresenter();
    if (audioLoop_) audioLoop_->stop();
    if (audioPublisher_) audioPublisher_->close();
    if (watcher_) server_.streams().stop(app_, desktopStream_, watcher_.get());
}

bool MeetingRoom::start(QString* error) {
    if (!meeting_.presenterFlv.isEmpty() && !presenter_.load(meeting_.presenterFlv, error)) return false;
    if (!meeting_.audioFlv.isEmpty()) {
        audioMedia_ = FlvMedia::load(meeting_.audioFlv, error);
        if (!audioMedia_) return false;
    }
    // The list exists (empty) before anyone comes, and only the server writes it.
    server_.sharedObjects().setClientWritable(app_, kParticipantList, false);
    server_.setSharedSlot(app_, kParticipantList, kParticipantList, AmfValue::strictArray());

    watcher_ = std::make_unique<ScreenWatcher>(this);
    server_.streams().play(app_, desktopStream_, watcher_.get());

    if (audioMedia_) {
        audioPublisher_ = server_.publishLocal(app_, audioStream_);
        if (!audioPublisher_) {
            if (error)
                *error = QStringLiteral("%1: the audio stream \"%2\" is taken")
                             .arg(meeting_.directory, audioStream_);
            return false;
        }
        audioLoop_ = std::make_unique<FlvLoop>(audioMedia_, [this](const FlvMedia::Tag& tag, quint32 ts) {
            if (!audioPublisher_) return;
            if (tag.type == 8)
                audioPublisher_->sendAudio(ts, tag.body);
            else
                audioPublisher_->sendVideo(ts, tag.body);
        });
        audioLoop_->start();
    }
    if (meeting_.presenterAutoStart && presenter_.available()) {
        QString why;
        if (!startPresenter(&why)) {
            if (error) *error = why;
            return false;
        }
    }
    qCInfo(lcMeeting) << "meeting" << meeting_.directory << "ready: desktop stream" << desktopStream_
                      << "audio stream" << audioStream_ << (audioMedia_ ? "(looped file)" : "(none)");
    return true;
}

// ---- admission ----

rtmp::ConnectDecision MeetingRoom::admit(rtmp::ServerSession& session, const rtmp::ConnectRequest& request) {
    if (ended_) {
        qCInfo(lcMeeting) << meeting_.directory << "client" << session.id()
                          << "rejected: the meeting has ended";
        return rtmp::ConnectDecision::reject(QStringLiteral("The meeting has ended."));
    }
    // Clients told that the meeting is full wait apart and take no place.
    int present = 0, waiting = 0;
    for (const auto& [id, c] : clients_) {
        if (c->overflow)
            ++waiting;
        else if (c->mode != kHost)
            ++present;
    }
    const AdmissionVerdict v =
        admission_.decide(session.id(), session.peerName(), request.arguments, present);
    if (!v.admitted) return rtmp::ConnectDecision::reject(v.reason);
    if (v.overflow && waiting >= kMaxWaitingPastCapacity) {
        qCInfo(lcMeeting) << meeting_.directory << "client" << session.id() << "rejected: full, and"
                          << waiting << "already waiting";
        return rtmp::ConnectDecision::reject(QStringLiteral("The meeting is full."));
    }

    auto client = std::make_unique<Client>();
    client->sessionId = session.id();
    client->session = &session;
    client->peer = v.peer;
    client->name = v.name;
    client->mode = v.mode;
    client->overflow = v.overflow;
    client->chat = RateLimit(service_.chatBurst, service_.chatPerMinute);
    qCInfo(lcMeeting).noquote() << meeting_.directory << "client" << session.id() << "admitted as" << v.mode
                                << (v.asked != v.mode
                                        ? QStringLiteral("(asked for \"%1\")").arg(cleanName(v.asked, 32))
                                        : QString())
                                << (client->overflow ? "past the capacity" : "");
    clients_[session.id()] = std::move(client);
    return rtmp::ConnectDecision::accept();
}

void MeetingRoom::clientConnected(rtmp::ServerSession& session) {
    Client* c = find(session);
    if (!c) {
        session.disconnect(QStringLiteral("not admitted"));
        return;
    }
    if (c->overflow) {
        // Told once, then left alone until it leaves: no id, no pings, no list. Dropping it would make
        // the client walk its list, come back and be told again, for ever.
        qCInfo(lcMeeting) << meeting_.directory << "client" << session.id() << "told the meeting is full";
        session.call(QStringLiteral("meetingFullRedirect"));
        return;
    }
    c->admitted = true;
    c->clientId = freshClientId();
    c->joinedMs = platform::Clock::instance().monotonicMs();
    order_.push_back(c->sessionId);
    session.call(QStringLiteral("setClientId"), {c->clientId});
    session.call(QStringLiteral("onBWDone"), {double(service_.bandwidthKbps)});
    ping(*c);
    c->pingTimer = std::make_unique<platform::Timer>();
    Client* raw = c;
    connect(c->pingTimer.get(), &platform::Timer::timeout, this, [this, raw] { ping(*raw); });
    c->pingTimer->start(service_.pingIntervalMs);
    sendSharingState(*c);
    c->blocked = blockedAttendees_.contains(attendeeKey(*c));
    if (c->blocked) session.call(QStringLiteral("setChatBlocked"), {true});
    qCInfo(lcMeeting) << meeting_.directory << "client" << session.id() << "is" << c->clientId << "-"
                      << clientCount() << "in the meeting";
    scheduleListUpdate();
}

void MeetingRoom::sessionEnded(rtmp::ServerSession* session) {
    const auto it = clients_.find(session->id());
    if (it == clients_.end()) return;
    const bool wasAdmitted = it->second->admitted;
    const QString id = it->second->clientId;
    clients_.erase(it);
    if (!wasAdmitted) return;
    order_.erase(std::remove(order_.begin(), order_.end(), session->id()), order_.end());
    qCInfo(lcMeeting) << meeting_.directory << "client" << id << "left -" << clientCount()
                      << "in the meeting";
    scheduleListUpdate();
}

MeetingRoom::Client* MeetingRoom::find(const rtmp::ServerSession& session) const {
    const auto it = clients_.find(session.id());
    return it == clients_.end() ? nullptr : it->second.get();
}

MeetingRoom::Client* MeetingRoom::findById(const QString& clientId) const {
    if (clientId.isEmpty()) return nullptr;
    for (const auto& [id, c] : clients_)
        if (c->admitted && c->clientId == clientId) return c.get();
    return nullptr;
}

QList<MeetingRoom::Client*> MeetingRoom::admitted() const {
    QList<Client*> out;
    out.reserve(qsizetype(order_.size()));
    for (quint64 id : order_) {
        const auto it = clients_.find(id);
        if (it != clients_.end()) out << it->second.get();
    }
    return out;
}

QString MeetingRoom::freshClientId() const {
    QString id;
    do {
        id = QStringLiteral("c") + shortUuid();
    } while (findById(id));
    return id;
}

// ---- participant list and pings ----

AmfValue MeetingRoom::participantList() const {
    QList<AmfValue> entries;
    for (const Client* c : admitted())
        entries << AmfValue::object({{QStringLiteral("name"), c->name},
                                     {QStringLiteral("id"), c->clientId},
                                     {QStringLiteral("meetingMode"), c->mode}});
    return AmfValue::strictArray(entries);
}

void MeetingRoom::scheduleListUpdate() {
    if (!listTimer_.isActive()) listTimer_.start(kListUpdateDelayMs);
}

void MeetingRoom::publishParticipantList() {
    const AmfValue list = participantList();
    server_.setSharedSlot(app_, kParticipantList, kParticipantList, list);
    if (meeting_.sendParticipantListCalls) broadcast(QStringLiteral("onParticipantListUpdate"), {list});
    emit participantsChanged();
}

void MeetingRoom::ping(Client& client) {
    if (client.pingsPaused || !client.session) return;
    if (client.session->call(QStringLiteral("onClientConnectivityCheck"))) ++client.pingsSent;
}

void MeetingRoom::broadcast(const QString& method, const QList<AmfValue>& arguments) {
    for (Client* c : admitted())
        if (c->session) c->session->call(method, arguments);
}

void MeetingRoom::broadcastState(const AmfValue& state) {
    broadcast(QStringLiteral("onServerStateUpdate"), {state});
}

void MeetingRoom::announceSharing(rtmp::ServerSession& session) {
    session.call(QStringLiteral("startDesktopStream"));
    session.call(QStringLiteral("incomingDimensions"), {width_, height_});
}

void MeetingRoom::sendSharingState(Client& client) {
    if (!client.session) return;
    // Sharing is announced by the two calls alone: a state update with desktopOn as well would make the
    // client raise its start and size events twice.
    if (sharing_) announceSharing(*client.session);
    rtmp::AmfMembers members;
    if (recording_) members << rtmp::AmfMember{QStringLiteral("currentlyRecording"), true};
    if (lineMuted_) members << rtmp::AmfMember{QStringLiteral("conferenceLineMuted"), true};
    if (lineLocked_) members << rtmp::AmfMember{QStringLiteral("conferenceLineLocked"), true};
    if (!members.isEmpty())
        client.session->call(QStringLiteral("onServerStateUpdate"), {AmfValue::object(members)});
}

// ---- calls ----

void MeetingRoom::refuse(Client* client, rtmp::ServerCall& call, const QString& why) {
    qCInfo(lcMeeting) << meeting_.directory << "refused" << call.method.left(64) << "from"
                      << (client ? client->clientId : QStringLiteral("an unknown client")) << ":" << why;
    call.fail(why);
    if (client && ++client->refused > kMaxRefusedCalls && client->session)
        client->session->disconnect(QStringLiteral("too many refused calls"));
}

void MeetingRoom::handleCall(rtmp::ServerSession& session, rtmp::ServerCall& call) {
    Client* c = find(session);
    if (!c || !c->admitted) {
        refuse(c, call, QStringLiteral("not in the meeting"));
        return;
    }
    if (!c->calls.take()) {
        refuse(c, call, QStringLiteral("too many calls"));
        return;
    }
    const CallParseResult parsed = parseCall(CallScope::Meeting, call.method, call.arguments, limits_);
    if (!parsed.ok) {
        refuse(c, call, parsed.error);
        return;
    }
    if (parsed.call.hostOnly && c->mode != kHost) {
        refuse(c, call, QStringLiteral("only the host may do this"));
        return;
    }
    switch (parsed.call.kind) {
    case CallKind::CreateChatMessage:
        createChatMessage(*c, call, parsed.call);
        return;
    case CallKind::GetChatHistory: {
        QList<AmfValue> history(chatHistory_.begin(), chatHistory_.end());
        session.call(QStringLiteral("receiveChatHistory"), {AmfValue::strictArray(history)});
        return;
    }
    case CallKind::DeleteChatMessage: {
        const QString chatId = parsed.call.texts.value(0);
        const auto before = chatHistory_.size();
        chatHistory_.erase(
            std::remove_if(chatHistory_.begin(), chatHistory_.end(),
                           [&](const AmfValue& m) { return m[u"chatId"].toString() == chatId; }),
            chatHistory_.end());
        qCInfo(lcMeeting) << meeting_.directory << "host" << c->clientId << "removed a chat message ("
                          << before - chatHistory_.size() << "in the history)";
        broadcast(QStringLiteral("removeChat"), {AmfValue::object({{QStringLiteral("chatId"), chatId}})});
        return;
    }
    case CallKind::BlockClient:
    case CallKind::UnblockClient: {
        QString why;
        if (!setChatBlocked(parsed.call.texts.value(0), parsed.call.kind == CallKind::BlockClient, &why))
            refuse(c, call, why);
        return;
    }
    default:
        meetingCommand(*c, call, parsed.call);
        return;
    }
}

void MeetingRoom::createChatMessage(Client& client, rtmp::ServerCall& call, const ParsedCall& parsed) {
    if (client.blocked) {
        refuse(&client, call, QStringLiteral("the host has blocked this client's chat"));
        return;
    }
    if (!client.chat.take()) {
        refuse(&client, call, QStringLiteral("too many chat messages"));
        return;
    }
    const QString chatId = parsed.texts.value(0);
    for (const AmfValue& m : chatHistory_) {
        if (m[u"chatId"].toString() == chatId) {
            refuse(&client, call, QStringLiteral("the chat id is in use"));
            return;
        }
    }
    // The sender's name, id and role are the server's record of this connection, whatever the call says.
    const AmfValue chat =
        chatObject(chatId, parsed.texts.value(1), client.name, client.clientId, client.mode);
    rememberChat(chat);
    relayChat(chat);
}

bool MeetingRoom::rememberChat(const AmfValue& chat) {
    if (service_.chatHistorySize <= 0) return false;
    chatHistory_.push_back(chat);
    while (int(chatHistory_.size()) > service_.chatHistorySize)
        chatHistory_.pop_front();
    return true;
}

void MeetingRoom::relayChat(const AmfValue& chat) {
    broadcast(QStringLiteral("receiveChat"), {chat});
}

void MeetingRoom::meetingCommand(Client& client, rtmp::ServerCall& call, const ParsedCall& parsed) {
    switch (parsed.kind) {
    case CallKind::ClientReady:
        client.ready = true;
        sendSharingState(client);
        return;
    case CallKind::SendQuestion: {
        const Question q{shortUuid(), client.name, parsed.texts.value(0)};
        questions_.push_back(q);
        while (int(questions_.size()) > kMaxQuestions)
            questions_.pop_front();
        qCInfo(lcMeeting) << meeting_.directory << "question" << q.guid << "from" << client.clientId;
        call.reply(q.guid);
        return;
    }
    case CallKind::DeleteQuestion: {
        const QString guid = parsed.texts.value(0);
        questions_.erase(std::remove_if(questions_.begin(), questions_.end(),
                                        [&](const Question& q) { return q.guid == guid; }),
                         questions_.end());
        return;
    }
    case CallKind::StartRecord:
    case CallKind::StopRecord:
        recording_ = parsed.kind == CallKind::StartRecord;
        qCInfo(lcMeeting) << meeting_.directory << "recording" << (recording_ ? "on" : "off");
        broadcastState(AmfValue::object({{QStringLiteral("currentlyRecording"), recording_}}));
        call.reply(true);
        return;
    case CallKind::GetLogo: {
        const QString logo = meeting_.settings.value(QStringLiteral("meetingHostLogoURL"));
        call.reply(logo.isEmpty() ? AmfValue::null() : AmfValue(logo));
        return;
    }
    case CallKind::DisconnectMe: {
        qCInfo(lcMeeting) << meeting_.directory << "client" << client.clientId << "asked to be disconnected";
        // After this call has been answered: the session must not end inside its own dispatch.
        QPointer<rtmp::ServerSession> s = client.session;
        platform::Timer::singleShot(0, this, [s] {
            if (s) s->disconnect(QStringLiteral("the client asked to leave"));
        });
        return;
    }
    case CallKind::EndMeeting:
        endMeeting(QStringLiteral("ended by host %1").arg(client.clientId));
        return;
    case CallKind::LockConferenceLine:
        lineLocked_ = !lineLocked_;
        broadcastState(AmfValue::object({{QStringLiteral("conferenceLineLocked"), lineLocked_}}));
        return;
    case CallKind::MuteConferenceLine:
        lineMuted_ = !lineMuted_;
        broadcastState(AmfValue::object({{QStringLiteral("conferenceLineMuted"), lineMuted_}}));
        return;
    case CallKind::UpdateCurrentShareStream:
        if (client.mode != kHost && client.mode != kPresenter) {
            refuse(&client, call, QStringLiteral("only a host or presenter may share"));
            return;
        }
        call.reply(true);
        return;
    case CallKind::UpdatePermission: {
        const QString permission = parsed.texts.value(1);
        Client* target = findById(parsed.texts.value(0));
        if (!target) {
            refuse(&client, call, QStringLiteral("no such client"));
            return;
        }
        if (permission != kParticipant && permission != kPresenter) {
            refuse(&client, call, QStringLiteral("the permission must be participant or presenter"));
            return;
        }
        if (target->mode == kHost) {
            refuse(&client, call, QStringLiteral("a host keeps the host role"));
            return;
        }
        target->mode = permission;
        if (target->session) target->session->call(QStringLiteral("permissionUpdated"), {permission});
        scheduleListUpdate();
        return;
    }
    case CallKind::JavascriptMessage:
        qCInfo(lcMeeting) << meeting_.directory << "client" << client.clientId << "sent a page message of"
                          << parsed.texts.value(0).size() << "characters";
        return;
    default:
        refuse(&client, call, QStringLiteral("not a meeting command"));
        return;
    }
}

// ---- moderation (host calls and the admin API) ----

bool MeetingRoom::postHostChat(const QString& content, const QString& name, QString* error) {
    if (content.trimmed().isEmpty() || content.size() > service_.chatMaxCharacters) {
        if (error)
            *error =
                QStringLiteral("the message must hold 1 to %1 characters").arg(service_.chatMaxCharacters);
        return false;
    }
    QString sender = cleanName(name, limits_.maxNameCharacters);
    if (sender.isEmpty())
        sender = meeting_.settings.value(QStringLiteral("meetingHostName"), QStringLiteral("Meeting Host"));
    const AmfValue chat = chatObject(QUuid::createUuid().toString(QUuid::WithoutBraces), content, sender,
                                     QStringLiteral("host"), kHost);
    rememberChat(chat);
    relayChat(chat);
    return true;
}

QString MeetingRoom::attendeeKey(const Client& client) {
    // Who the server admitted: the name it recorded and the address the attendee came from. Nothing the
    // client says later (ids, names in calls) changes it.
    return client.peer + QLatin1Char('\n') + client.name;
}

bool MeetingRoom::setChatBlocked(const QString& clientId, bool blocked, QString* error) {
    Client* target = findById(clientId);
    if (!target) {
        if (error) *error = QStringLiteral("no such client");
        return false;
    }
    const QString key = attendeeKey(*target);
    if (blocked && !blockedAttendees_.contains(key) && blockedAttendees_.size() >= kMaxBlockedAttendees) {
        if (error)
            *error = QStringLiteral("no more than %1 attendees can be blocked").arg(kMaxBlockedAttendees);
        return false;
    }
    if (blocked)
        blockedAttendees_.insert(key);
    else
        blockedAttendees_.remove(key);
    // The block holds for the attendee, so for each of its connections.
    for (Client* c : admitted()) {
        if (attendeeKey(*c) != key) continue;
        c->blocked = blocked;
        if (c->session) c->session->call(QStringLiteral("setChatBlocked"), {blocked});
    }
    qCInfo(lcMeeting) << meeting_.directory << "chat of" << clientId << (blocked ? "blocked" : "unblocked");
    return true;
}

bool MeetingRoom::dropClient(const QString& clientId, QString* error) {
    Client* target = findById(clientId);
    if (!target || !target->session) {
        if (error) *error = QStringLiteral("no such client");
        return false;
    }
    target->session->disconnect(QStringLiteral("dropped by the administrator"));
    return true;
}

bool MeetingRoom::setPingsPaused(const QString& clientId, bool paused, QString* error) {
    Client* target = findById(clientId);
    if (!target) {
        if (error) *error = QStringLiteral("no such client");
        return false;
    }
    target->pingsPaused = paused;
    qCInfo(lcMeeting) << meeting_.directory << "pings to" << clientId << (paused ? "stopped" : "resumed");
    if (!paused) ping(*target);
    return true;
}

void MeetingRoom::endMeeting(const QString& why) {
    qCInfo(lcMeeting) << meeting_.directory << "meeting ended:" << why;
    ended_ = true;
    broadcast(QStringLiteral("endMeeting"), {});
    // The connections close a moment later, so that the call above reaches every client first. Only
    // those of now: the meeting may be opened again before then.
    QList<QPointer<rtmp::ServerSession>> sessions;
    for (const auto& [id, c] : clients_)
        if (c->session) sessions << c->session;
    platform::Timer::singleShot(kEndCloseDelayMs, this, [sessions] {
        for (const QPointer<rtmp::ServerSession>& s : sessions)
            if (s) s->disconnect(QStringLiteral("the meeting has ended"));
    });
    emit ended();
}

void MeetingRoom::open() {
    if (!ended_) return;
    ended_ = false;
    qCInfo(lcMeeting) << meeting_.directory << "meeting open again";
}

// ---- shared screen ----

void MeetingRoom::sharingStarted() {
    if (sharing_) return;
    sharing_ = true;
    qCInfo(lcMeeting) << meeting_.directory << "screen sharing started" << width_ << "x" << height_;
    for (Client* c : admitted())
        if (c->session) announceSharing(*c->session);
    emit sharingChanged(true);
}

void MeetingRoom::sharingStopped() {
    if (!sharing_) return;
    sharing_ = false;
    qCInfo(lcMeeting) << meeting_.directory << "screen sharing stopped";
    broadcast(QStringLiteral("unpublishme"), {});
    emit sharingChanged(false);
}

void MeetingRoom::screenData(const QList<AmfValue>& values) {
    // "onMetaData" with a frame record, or the publisher's own metadata, tells the screen's size.
    if (values.size() < 2 || values[0].toString() != QLatin1String("onMetaData")) return;
    const AmfValue& record = values[1];
    if (!record.hasMembers()) return;
    const QString type = record[u"type"].toString().toLower();
    if (!type.isEmpty() && type != QLatin1String("frame")) return;
    auto dimension = [&](const char* key, const char* alternative) {
        const double d = record[key].toDouble(0);
        const double a = record[alternative].toDouble(0);
        const double v = d > 0 ? d : a;
        return std::isfinite(v) && v >= 1 && v <= 16384 ? int(v) : 0;
    };
    const int w = dimension("width", "shareScreenWidth");
    const int h = dimension("height", "shareScreenHeight");
    if (w > 0 && h > 0) {
        width_ = w;
        height_ = h;
    }
}

bool MeetingRoom::startPresenter(QString* error) {
    return presenter_.start(width_, height_, error);
}

void MeetingRoom::stopPresenter() {
    presenter_.stop();
}

bool MeetingRoom::movePointer(int x, int y, QString* error) {
    return presenter_.movePointer(x, y, error);
}

bool MeetingRoom::setScreenSize(int width, int height, QString* error) {
    if (width < 1 || width > 16384 || height < 1 || height > 16384) {
        if (error) *error = QStringLiteral("width and height must be 1 to 16384");
        return false;
    }
    width_ = width;
    height_ = height;
    if (presenter_.isRunning()) presenter_.setScreenSize(width_, height_);
    broadcast(QStringLiteral("incomingDimensions"), {width_, height_});
    return true;
}

bool MeetingRoom::mayPublish(rtmp::ServerSession& session, const QString& name, QString* reason) {
    Client* c = find(session);
    if (!c || !c->admitted) {
        *reason = QStringLiteral("not in the meeting");
        return false;
    }
    if (c->mode != kHost && c->mode != kPresenter) {
        *reason = QStringLiteral("only a host or presenter may publish");
        return false;
    }
    if (name != desktopStream_ && name != audioStream_ && name != webcamStream_) {
        *reason = QStringLiteral("this meeting has no stream called %1").arg(name.left(64));
        return false;
    }
    return true;
}

bool MeetingRoom::mayUseSharedObject(const rtmp::ServerSession& session, const QString&) {
    const Client* c = find(session);
    return c && c->admitted;
}

bool MeetingRoom::mayPlay(rtmp::ServerSession& session, const QString& name, QString* reason) {
    Client* c = find(session);
    if (!c || !c->admitted) {
        *reason = QStringLiteral("not in the meeting");
        return false;
    }
    if (name != desktopStream_ && name != audioStream_ && name != webcamStream_) {
        *reason = QStringLiteral("this meeting has no stream called %1").arg(name.left(64));
        return false;
    }
    return true;
}

// ---- state for the admin API ----

QList<RoomClientInfo> MeetingRoom::clients() const {
    QList<RoomClientInfo> out;
    const qint64 now = platform::Clock::instance().monotonicMs();
    for (const Client* c : admitted()) {
        RoomClientInfo i;
        i.sessionId = c->sessionId;
        i.clientId = c->clientId;
        i.name = c->name;
        i.meetingMode = c->mode;
        i.transport = c->session ? c->session->transportKind() : QString();
        i.amf3 = c->session && c->session->objectEncoding() == rtmp::AmfEncoding::Amf3;
        i.chatBlocked = c->blocked;
        i.pingsPaused = c->pingsPaused;
        i.ready = c->ready;
        i.pingsSent = c->pingsSent;
        i.connectedForMs = now - c->joinedMs;
        out << i;
    }
    return out;
}

QJsonArray MeetingRoom::chatHistoryJson() const {
    QJsonArray out;
    for (const AmfValue& m : chatHistory_)
        out.append(QJsonObject{{QStringLiteral("chatId"), m[u"chatId"].toString()},
                               {QStringLiteral("content"), m[u"content"].toString()},
                               {QStringLiteral("participantName"), m[u"participantName"].toString()},
                               {QStringLiteral("clientId"), m[u"clientId"].toString()},
                               {QStringLiteral("clientMeetingMode"), m[u"clientMeetingMode"].toString()}});
    return out;
}

QJsonArray MeetingRoom::questionsJson() const {
    QJsonArray out;
    for (const Question& q : questions_)
        out.append(QJsonObject{{QStringLiteral("guid"), q.guid},
                               {QStringLiteral("participantName"), q.participantName},
                               {QStringLiteral("question"), q.question}});
    return out;
}

int MeetingRoom::waitingPastCapacity() const {
    return int(
        std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return c.second->overflow; }));
}

QJsonObject MeetingRoom::stateJson() const {
    return QJsonObject{{QStringLiteral("directory"), meeting_.directory},
                       {QStringLiteral("name"), meeting_.name},
                       {QStringLiteral("clients"), clientCount()},
                       {QStringLiteral("capacity"), meeting_.capacity},
                       {QStringLiteral("desktopStream"), desktopStream_},
                       {QStringLiteral("audioStream"), audioStream_},
                       {QStringLiteral("sharing"), sharing_},
                       {QStringLiteral("width"), width_},
                       {QStringLiteral("height"), height_},
                       {QStringLiteral("presenterRunning"), presenterRunning()},
                       {QStringLiteral("presenterAvailable"), presenter_.available()},
                       {QStringLiteral("conferenceAudioRunning"), conferenceAudioRunning()},
                       {QStringLiteral("chatMessages"), int(chatHistory_.size())},
                       {QStringLiteral("questions"), int(questions_.size())},
                       {QStringLiteral("recording"), recording_},
                       {QStringLiteral("ended"), ended_},
                       {QStringLiteral("waitingPastCapacity"), waitingPastCapacity()}};
}

} // namespace service
