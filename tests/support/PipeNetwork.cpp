#include "PipeNetwork.h"

#include "platform/Clock.h"
#include "rtmp/amf/AmfValue.h"
#include "rtmp/client/MediaConnection.h"

namespace testsupport {

namespace {
const QStringList kSchemes{QStringLiteral("rtmp"), QStringLiteral("rtmpt")};
} // namespace

PipeNetwork::PipeNetwork() {
    for (const QString& scheme : kSchemes)
        rtmp::MediaConnection::registerTransport(scheme, [this](const rtmp::Endpoint& e) { return open(e); });
    server.setConnectHandler([this](rtmp::ServerSession& session, const rtmp::ConnectRequest& request) {
        connects << request.app;
        QVariantList args;
        for (const rtmp::AmfValue& a : request.arguments)
            args << a.toQVariant();
        connectArguments << args;
        if (!accept || (!rejectApp.isEmpty() && rejectApp == request.app))
            return rtmp::ConnectDecision::reject(QStringLiteral("no"));
        if (onConnect) onConnect(session, request);
        return rtmp::ConnectDecision::accept();
    });
    server.setDefaultCallHandler([this](rtmp::ServerSession& s, rtmp::ServerCall& call) { onCall(s, call); });
    connect(&server, &rtmp::RtmpServer::clientConnected, this, [this](rtmp::ServerSession* session) {
        if (firstApp_.isEmpty()) firstApp_ = session->app();
        if (!meetingRoom_) return;
        lastClientId_ = QStringLiteral("client-%1").arg(nextClient_++);
        session->callVariant(QStringLiteral("setClientId"), {lastClientId_});
        session->callVariant(QStringLiteral("onClientConnectivityCheck"), {});
    });
    connect(&pingTimer_, &platform::Timer::timeout, this, [this] {
        for (rtmp::ServerSession* s : server.clients())
            s->callVariant(QStringLiteral("onClientConnectivityCheck"), {});
    });
}

PipeNetwork::~PipeNetwork() {
    for (const QString& scheme : kSchemes)
        rtmp::MediaConnection::registerTransport(scheme, {});
}

rtmp::Transport* PipeNetwork::open(const rtmp::Endpoint& e) {
    attempts << Attempt{platform::Clock::instance().monotonicMs(), e.scheme, e.host, e.port};
    auto* client = makeClientEnd ? makeClientEnd() : new rtmp::PipeTransport;
    if (!reachable(e)) {
        client->refuseNextOpen(QStringLiteral("connection refused"));
        return client;
    }
    auto* serverEnd = new rtmp::PipeTransport(client);
    rtmp::PipeTransport::link(client, serverEnd);
    serverEnds << serverEnd;
    QObject::connect(client, &rtmp::Transport::connected, &server, [this, serverEnd] {
        serverEnd->setParent(nullptr);
        server.attach(serverEnd);
    });
    return client;
}

void PipeNetwork::serveMeetingRoom() {
    meetingRoom_ = true;
    // the room answers by calling the client back, as the real one does, not with call results
    answerCalls = false;
    // the client's liveness watch wants to hear from the server well within 20 s
    pingTimer_.setInterval(5000);
    pingTimer_.start();
}

void PipeNetwork::onCall(rtmp::ServerSession& session, rtmp::ServerCall& call) {
    QVariantList args;
    QStringList shown;
    for (const rtmp::AmfValue& a : call.arguments) {
        args << a.toQVariant();
        shown << a.toDebugString();
    }
    calls << Call{session.id(), session.app(), call.method, args,
                  call.method + QLatin1Char('(') + shown.join(QStringLiteral(", ")) + QLatin1Char(')')};
    if (meetingRoom_ && call.method == QLatin1String("getChatHistory")) {
        session.callVariant(QStringLiteral("receiveChatHistory"), {QVariant(chatHistory)});
    } else if (meetingRoom_ && call.method == QLatin1String("createChatMessage") && relayChat &&
               args.size() >= 5) {
        const QVariantMap chat{{QStringLiteral("chatId"), args[0]},
                               {QStringLiteral("content"), args[1]},
                               {QStringLiteral("participantName"), args[2]},
                               {QStringLiteral("clientId"), args[3]},
                               {QStringLiteral("clientMeetingMode"), args[4]}};
        for (rtmp::ServerSession* s : server.clients())
            s->callVariant(QStringLiteral("receiveChat"), {chat});
    }
    if (answerCalls && call.wantsAnswer()) call.reply(rtmp::AmfValue(QStringLiteral("ok:") + call.method));
}

QStringList PipeNetwork::attemptTexts() const {
    QStringList out;
    for (const Attempt& a : attempts)
        out << QStringLiteral("%1@%2:%3").arg(a.atMs / 1000).arg(a.scheme).arg(a.port);
    return out;
}

QStringList PipeNetwork::callsOf(const QString& app) const {
    QStringList out;
    for (const Call& c : calls)
        if (c.app == app) out << c.text;
    return out;
}

QList<PipeNetwork::Call> PipeNetwork::callsNamed(const QString& method) const {
    QList<Call> out;
    for (const Call& c : calls)
        if (c.method == method) out << c;
    return out;
}

rtmp::ServerSession* PipeNetwork::clientOf(const QString& app) const {
    const QList<rtmp::ServerSession*> list = server.clients(app);
    return list.isEmpty() ? nullptr : list.last();
}

void PipeNetwork::callClient(const QString& method, const QVariantList& arguments) {
    for (rtmp::ServerSession* s : server.clients())
        s->callVariant(method, arguments);
}

rtmp::LocalPublisher* PipeNetwork::publish(const QString& name) {
    return server.publishLocal(firstApp_, name);
}

void PipeNetwork::dropClients() {
    for (rtmp::ServerSession* s : server.clients())
        s->disconnect(QStringLiteral("dropped by the test"));
}

QStringList PipeNetwork::playedStreams() const {
    rtmp::ServerSession* s = lastClient();
    return s ? s->playedStreams() : QStringList();
}

} // namespace testsupport
