#pragma once
// In-memory media servers for the model tests: every connection of the client (the meeting's and the
// VoIP manager's) reaches `server` over a pipe, and every call the client makes is recorded as text,
// "app method(arg, arg)" with the arguments as the server decoded them.

#include "control/EventBus.h"
#include "platform/VirtualClock.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/server/RtmpServer.h"
#include "rtmp/transport/TransportPipe.h"
#include "utilities/ParametersManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

namespace fixture {

class FakeNetwork {
public:
    explicit FakeNetwork() {
        auto factory = [this](const rtmp::Endpoint& e) -> rtmp::Transport* {
            ++attempts;
            auto* client = new rtmp::PipeTransport;
            if (!reachable(e)) {
                client->refuseNextOpen(QStringLiteral("connection refused"));
                return client;
            }
            auto* serverEnd = new rtmp::PipeTransport;
            rtmp::PipeTransport::link(client, serverEnd);
            unattached.append(serverEnd);
            QObject::connect(client, &rtmp::Transport::connected, &server, [this, serverEnd] {
                unattached.removeAll(serverEnd);
                server.attach(serverEnd);
            });
            return client;
        };
        rtmp::MediaConnection::registerTransport(QStringLiteral("rtmp"), factory);
        server.setConnectHandler([this](rtmp::ServerSession& session, const rtmp::ConnectRequest& request) {
            connects << request.app;
            if (rejectApp == request.app) return rtmp::ConnectDecision::reject(QStringLiteral("no"));
            if (onConnect) onConnect(session, request);
            return rtmp::ConnectDecision::accept();
        });
        server.setDefaultCallHandler([this](rtmp::ServerSession& session, rtmp::ServerCall& call) {
            QStringList args;
            for (const rtmp::AmfValue& a : call.arguments) args << a.toDebugString();
            calls << session.app() + QLatin1Char(' ') + call.method + QLatin1Char('(') + args.join(QStringLiteral(", ")) +
                         QLatin1Char(')');
            if (call.wantsAnswer()) call.reply(rtmp::AmfValue(QStringLiteral("ok:") + call.method));
        });
    }
    ~FakeNetwork() {
        rtmp::MediaConnection::registerTransport(QStringLiteral("rtmp"), {});
        // server ends of attempts that ended before they connected belong to nobody else
        for (const QPointer<rtmp::PipeTransport>& end : std::as_const(unattached)) delete end.data();
    }

    // The recorded calls of one application path, without the path.
    QStringList callsOf(const QString& app) const {
        QStringList out;
        for (const QString& c : calls)
            if (c.startsWith(app + QLatin1Char(' '))) out << c.mid(app.size() + 1);
        return out;
    }
    QList<rtmp::ServerSession*> clientsOf(const QString& app) { return server.clients(app); }
    rtmp::ServerSession* clientOf(const QString& app) {
        const auto list = server.clients(app);
        return list.isEmpty() ? nullptr : list.last();
    }

    std::function<bool(const rtmp::Endpoint&)> reachable = [](const rtmp::Endpoint&) { return true; };
    std::function<void(rtmp::ServerSession&, const rtmp::ConnectRequest&)> onConnect;
    QString rejectApp;
    int attempts = 0;
    QList<QPointer<rtmp::PipeTransport>> unattached;
    QStringList connects;
    QStringList calls;
    rtmp::RtmpServer server;
};

// Lets the queued deliveries of the in-memory pipes run.
inline void settle(int rounds = 30) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline void advance(platform::VirtualClock& clock, qint64 ms, qint64 step = 250) {
    for (qint64 done = 0; done < ms; done += step) {
        clock.advance(std::min(step, ms - done));
        settle();
    }
}

// The meeting's settings: the media server "H" with the application "d/r".
inline void meetingParameters(const QString& extra = QString()) {
    ParametersManager::resetForTests();
    ParametersManager::setParamsFromQueryString(
        QStringLiteral("rtmpUrl=H&directory=%2Fd%2Fr&meetingMode=participant&attendeeName=Ann&protocols=rtmp&"
                       "ports=1935&connectionDelays=5000") +
        (extra.isEmpty() ? QString() : QStringLiteral("&") + extra));
}

inline const QString kMeetingApp = QStringLiteral("d/r");

// Records the identifiers of the bus events of the given types, in order (the last part of each).
class BusLog : public QObject {
public:
    explicit BusLog(const QStringList& types) {
        for (const QString& type : types)
            EventBus::getInstance().subscribe(type, this, [this](AbstractCorvaniEvent& e) {
                names << e.type().section(QLatin1Char('.'), -1);
            });
    }
    int count(const QString& name) const { return int(names.count(name)); }
    QStringList names;
};

} // namespace fixture
