#pragma once
// The in-memory network of the client tests: while it exists, every media connection the client opens
// (rtmp and rtmpt, to any address) is one end of a TransportPipe whose other end `server` serves, or is
// refused when `reachable` says no. It records each attempt (with the time of the process clock, virtual
// in tests), each connect and each call the client makes; it can answer calls and act as the meeting
// room's media server (client ids, connectivity checks, chat).
//
// Who owns a server end: the attempt (the client's end) until the client's end connects, then the
// server. An attempt given up before it connected takes its server end with it, so nothing is left
// behind and nothing reaches the server; once attached, the server end lives as long as its session.

#include "platform/Timer.h"
#include "rtmp/server/RtmpServer.h"
#include "rtmp/server/ServerSession.h"
#include "rtmp/transport/Transport.h"
#include "rtmp/transport/TransportPipe.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace testsupport {

class PipeNetwork : public QObject {
    Q_OBJECT
public:
    struct Attempt {
        qint64 atMs;
        QString scheme;
        QString host;
        int port;
    };
    struct Call {
        quint64 session;
        QString app;
        QString method;
        QVariantList arguments;
        // "method(arg, arg)" with the arguments as the server decoded them
        QString text;
    };

    PipeNetwork();
    ~PipeNetwork() override;

    // The transport the client gets for an endpoint (what MediaConnection asks the network for).
    rtmp::Transport* open(const rtmp::Endpoint& endpoint);

    // ---- what the network does ----
    // Makes the client's end of an attempt (a plain pipe end unless set: a test may tap what it sends).
    std::function<rtmp::PipeTransport*()> makeClientEnd;
    std::function<bool(const rtmp::Endpoint&)> reachable = [](const rtmp::Endpoint&) { return true; };
    void setReachable(bool on) {
        reachable = [on](const rtmp::Endpoint&) { return on; };
    }
    // Connects are accepted unless `accept` is false or they ask for `rejectApp`.
    bool accept = true;
    QString rejectApp;
    std::function<void(rtmp::ServerSession&, const rtmp::ConnectRequest&)> onConnect;
    // A call that wants an answer gets "ok:<method>".
    bool answerCalls = true;
    // The meeting room's behaviour: a client id ("client-1", ...) and a connectivity check for each client
    // as it connects and every 5 s, the chat history, and chat messages relayed to every client; calls
    // are answered by calling back, not with results.
    void serveMeetingRoom();
    QVariantList chatHistory;
    bool relayChat = true;

    // ---- what happened ----
    QList<Attempt> attempts;
    // "<seconds>@<scheme>:<port>" per attempt
    QStringList attemptTexts() const;
    QStringList connects; // the application path of each connect
    QList<QVariantList> connectArguments;
    QList<Call> calls;
    // The calls of one application path as text.
    QStringList callsOf(const QString& app) const;
    QList<Call> callsNamed(const QString& method) const;
    int count(const QString& method) const { return int(callsNamed(method).size()); }
    // Every server end made, attached or not (null once gone).
    QList<QPointer<rtmp::PipeTransport>> serverEnds;

    // ---- the clients ----
    QList<rtmp::ServerSession*> clientsOf(const QString& app) const { return server.clients(app); }
    rtmp::ServerSession* clientOf(const QString& app) const;
    rtmp::ServerSession* lastClient() const { return clientOf(QString()); }
    QString lastClientId() const { return lastClientId_; }
    void callClient(const QString& method, const QVariantList& arguments);
    // Publishes a live stream of the first client's application.
    rtmp::LocalPublisher* publish(const QString& name);
    // Ends every client's connection from the server's side.
    void dropClients();
    // The names the last client plays.
    QStringList playedStreams() const;

    rtmp::RtmpServer server;

private:
    void onCall(rtmp::ServerSession& session, rtmp::ServerCall& call);
    bool meetingRoom_ = false;
    platform::Timer pingTimer_;
    QString lastClientId_;
    QString firstApp_;
    int nextClient_ = 1;
};

} // namespace testsupport
