#pragma once
// A bare RTMP client for server tests: the wire layer on one end of an in-memory pipe, commands built
// by hand, everything the server sends kept in order. The other end of the pipe is attached to the
// server under test.

#include "rtmp/amf/AmfCommand.h"
#include "rtmp/server/RtmpServer.h"
#include "rtmp/transport/TransportPipe.h"
#include "rtmp/wire/ControlProtocol.h"
#include "rtmp/wire/WireSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>

namespace test {

inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct Command {
    quint8 type = 0;
    quint32 streamId = 0;
    QList<rtmp::AmfValue> values;
    QString name() const { return values.isEmpty() ? QString() : values[0].toString(); }
    // The info object of an onStatus / _error.
    QString code() const { return values.size() > 3 ? values[3][u"code"].toString() : QString(); }
};

class RawClient : public QObject {
public:
    // Attaches the server end to `server` and opens the client end (the handshake starts).
    explicit RawClient(rtmp::RtmpServer& server, bool open = true) {
        clientEnd = new rtmp::PipeTransport;
        serverEnd = new rtmp::PipeTransport;
        rtmp::PipeTransport::link(clientEnd, serverEnd);
        session = server.attach(serverEnd);
        wire = new rtmp::WireSession(rtmp::WireSession::Role::Client, clientEnd, this);
        connect(wire, &rtmp::WireSession::ready, this, [this] { ready = true; });
        connect(wire, &rtmp::WireSession::closed, this, [this](const QString& r) {
            ended = true;
            endReason = r;
        });
        connect(wire, &rtmp::WireSession::failed, this, [this](const QString& r) {
            ended = true;
            endReason = r;
        });
        connect(wire, &rtmp::WireSession::messageReceived, this, [this](const rtmp::RtmpMessage& m) {
            if (frozen) return;
            messages.append(m);
        });
        if (open) wire->open(rtmp::Endpoint{});
    }

    bool waitReady() {
        return waitFor([this] { return ready || ended; }) && ready;
    }

    void send(const rtmp::RtmpMessage& m, quint32 csid = 0) { wire->send(m, csid); }

    void sendCommand(quint32 msid, const QList<rtmp::AmfValue>& values, bool amf3 = false) {
        auto body =
            rtmp::encodeCommandValues(values, amf3 ? rtmp::AmfEncoding::Amf3 : rtmp::AmfEncoding::Amf0);
        QVERIFY(body.ok());
        rtmp::RtmpMessage m;
        m.type = amf3 ? rtmp::MsgType::CommandAmf3 : rtmp::MsgType::CommandAmf0;
        m.streamId = msid;
        m.payload = body.value();
        wire->send(m);
    }

    void connectApp(const QString& app, int objectEncoding = 0, const QList<rtmp::AmfValue>& args = {}) {
        QList<rtmp::AmfValue> v{QStringLiteral("connect"), 1.0,
                                rtmp::AmfValue::object({{"app", app},
                                                        {"flashVer", "LNX 11,2,202,235"},
                                                        {"tcUrl", "rtmp://127.0.0.1/" + app},
                                                        {"objectEncoding", double(objectEncoding)}})};
        v.append(args);
        sendCommand(0, v);
    }

    // Connects and waits for the answer; true on NetConnection.Connect.Success.
    bool connectAndWait(const QString& app, int objectEncoding = 0) {
        if (!waitReady()) return false;
        connectApp(app, objectEncoding);
        Command reply;
        if (!waitCommand([](const Command& c) { return c.name() == "_result" || c.name() == "_error"; },
                         &reply))
            return false;
        return reply.name() == "_result" && reply.code() == "NetConnection.Connect.Success";
    }

    void sendMedia(quint8 type, quint32 msid, quint32 ts, const QByteArray& body) {
        rtmp::RtmpMessage m;
        m.type = type;
        m.streamId = msid;
        m.timestamp = ts;
        m.payload = body;
        wire->send(m);
    }

    // Commands (types 20 and 17) received so far, decoded.
    QList<Command> commands() const {
        QList<Command> out;
        for (const auto& m : messages) {
            if (m.type != rtmp::MsgType::CommandAmf0 && m.type != rtmp::MsgType::CommandAmf3) continue;
            auto v = rtmp::decodeCommandValues(m.payload, m.type == rtmp::MsgType::CommandAmf3);
            if (v.ok()) out.append({m.type, m.streamId, v.value()});
        }
        return out;
    }

    bool waitCommand(const std::function<bool(const Command&)>& match, Command* found = nullptr,
                     int timeoutMs = 5000) {
        qsizetype seen = 0;
        return waitFor(
                   [&] {
                       const auto all = commands();
                       for (qsizetype i = seen; i < all.size(); ++i) {
                           if (match(all[i])) {
                               if (found) *found = all[i];
                               return true;
                           }
                       }
                       return ended;
                   },
                   timeoutMs) &&
               !ended;
    }

    bool waitStatus(const QString& code, quint32 msid = 0) {
        return waitCommand([&](const Command& c) {
            return c.name() == "onStatus" && c.code() == code && (msid == 0 || c.streamId == msid);
        });
    }

    // createStream and wait for its id.
    quint32 createStream() {
        const double txn = nextTxn++;
        sendCommand(0, {QStringLiteral("createStream"), txn, rtmp::AmfValue::null()});
        Command reply;
        if (!waitCommand(
                [&](const Command& c) {
                    return c.name() == "_result" && c.values.value(1).toDouble() == txn;
                },
                &reply))
            return 0;
        return quint32(reply.values.value(3).toDouble());
    }

    QList<rtmp::RtmpMessage> media(quint32 msid) const {
        QList<rtmp::RtmpMessage> out;
        for (const auto& m : messages) {
            if ((m.type == rtmp::MsgType::Audio || m.type == rtmp::MsgType::Video ||
                 m.type == rtmp::MsgType::DataAmf0) &&
                m.streamId == msid)
                out.append(m);
        }
        return out;
    }

    rtmp::PipeTransport* clientEnd = nullptr;
    rtmp::PipeTransport* serverEnd = nullptr;
    rtmp::WireSession* wire = nullptr;
    rtmp::ServerSession* session = nullptr;
    QList<rtmp::RtmpMessage> messages;
    bool ready = false;
    bool ended = false;
    bool frozen = false;
    QString endReason;
    double nextTxn = 2;
};

} // namespace test
