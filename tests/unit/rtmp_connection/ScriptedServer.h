#pragma once
// A scripted RTMP server for connection tests: the server side of the wire layer on one end of an
// in-memory pipe, recording what the client sends and answering only what a test tells it to.

#include "rtmp/amf/AmfCommand.h"
#include "rtmp/transport/TransportPipe.h"
#include "rtmp/wire/ControlProtocol.h"
#include "rtmp/wire/WireSession.h"

#include <QList>
#include <QObject>
#include <QTest>
#include <algorithm>
#include <vector>

namespace testpeer {

using rtmp::AmfValue;

struct Received {
    rtmp::RtmpMessage message;
    QList<AmfValue> values; // decoded commands and data (empty for media)
    bool decoded = false;

    QString name() const { return values.isEmpty() ? QString() : values[0].toString(); }
    double txn() const { return values.size() > 1 ? values[1].toDouble() : -1; }
    AmfValue arg(int i) const { return values.value(3 + i); } // after name, txn, command object
};

class ScriptedServer : public QObject {
    Q_OBJECT
public:
    ScriptedServer() {
        pipe = new rtmp::PipeTransport;
        session = new rtmp::WireSession(rtmp::WireSession::Role::Server, pipe, this);
        connect(pipe, &rtmp::Transport::connected, this, [this] { session->start(); });
        connect(session, &rtmp::WireSession::messageReceived, this, &ScriptedServer::onMessage);
        connect(session, &rtmp::WireSession::userControlReceived, this,
                [this](const rtmp::UserControl& uc) { userControls.push_back(uc); });
        connect(session, &rtmp::WireSession::closed, this, [this] { ended = true; });
        connect(session, &rtmp::WireSession::failed, this, [this] { ended = true; });
    }

    // The client's end of the pipe; the client's session takes ownership.
    rtmp::PipeTransport* clientEnd() {
        auto* end = new rtmp::PipeTransport;
        rtmp::PipeTransport::link(end, pipe);
        return end;
    }

    // ---- what came in ----
    std::vector<Received> received;
    std::vector<rtmp::UserControl> userControls;
    bool ended = false;

    int indexOf(const QString& name, int from = 0) const {
        for (int i = from; i < int(received.size()); ++i)
            if (received[size_t(i)].name() == name) return i;
        return -1;
    }
    bool has(const QString& name) const { return indexOf(name) >= 0; }
    // Waits (bounded) for a command or data message of that name, at or after `from`.
    bool waitFor(const QString& name, int from = 0, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return indexOf(name, from) >= 0; }, timeoutMs);
    }
    // Pings the client and waits (bounded) for its answer: the client has handled everything this
    // server sent before, and what it sent back before the answer has arrived here.
    bool roundTrip(int timeoutMs = 5000) {
        const quint32 token = ++pingToken_;
        session->control().sendUserControl(rtmp::UserControl::pingRequest(token));
        return QTest::qWaitFor(
            [&] {
                return std::any_of(
                    userControls.begin(), userControls.end(), [&](const rtmp::UserControl& uc) {
                        return uc.event == rtmp::UserControl::PingResponse && uc.value == token;
                    });
            },
            timeoutMs);
    }
    const Received& get(const QString& name, int from = 0) const {
        return received[size_t(indexOf(name, from))];
    }
    int countOfType(quint8 type) const {
        int n = 0;
        for (const Received& r : received)
            n += r.message.type == type;
        return n;
    }
    // The reply (_result/_error) for a transaction, or -1.
    int replyIndex(double txn) const {
        for (int i = 0; i < int(received.size()); ++i) {
            const Received& r = received[size_t(i)];
            if ((r.name() == "_result" || r.name() == "_error") && r.txn() == txn) return i;
        }
        return -1;
    }

    // ---- what goes out ----
    void sendValues(const QList<AmfValue>& values, quint8 type = rtmp::MsgType::CommandAmf0,
                    quint32 msid = 0) {
        const bool amf3 = type == rtmp::MsgType::CommandAmf3 || type == rtmp::MsgType::DataAmf3;
        const bool data = type == rtmp::MsgType::DataAmf0 || type == rtmp::MsgType::DataAmf3;
        auto body =
            rtmp::encodeCommandValues(values, amf3 ? rtmp::AmfEncoding::Amf3 : rtmp::AmfEncoding::Amf0,
                                      data ? rtmp::kDataPlainValues : rtmp::kCommandPlainValues);
        QVERIFY2(body.ok(), body.ok() ? "" : qPrintable(body.error().toString()));
        sendRaw(type, msid, body.value());
    }
    void sendRaw(quint8 type, quint32 msid, const QByteArray& payload, quint32 timestamp = 0) {
        rtmp::RtmpMessage m;
        m.type = type;
        m.streamId = msid;
        m.timestamp = timestamp;
        m.payload = payload;
        session->send(m);
    }
    void sendCommand(const QString& name, double txn, const QList<AmfValue>& args = {},
                     quint8 type = rtmp::MsgType::CommandAmf0, quint32 msid = 0) {
        QList<AmfValue> v{AmfValue(name), AmfValue(txn), AmfValue::null()};
        v += args;
        sendValues(v, type, msid);
    }
    void acceptConnect(int objectEncoding = 3) {
        using rtmp::AmfMembers;
        const AmfValue props = AmfValue::object(AmfMembers{
            {"fmsVer", AmfValue("FMS/3,5,7,7009")}, {"capabilities", AmfValue(31)}, {"mode", AmfValue(1)}});
        const AmfValue info = AmfValue::object(AmfMembers{{"level", AmfValue("status")},
                                                          {"code", AmfValue("NetConnection.Connect.Success")},
                                                          {"description", AmfValue("Connection succeeded.")},
                                                          {"objectEncoding", AmfValue(objectEncoding)}});
        sendValues({AmfValue("_result"), AmfValue(1), props, info});
    }
    void rejectConnect(const QString& code = QStringLiteral("NetConnection.Connect.Rejected")) {
        using rtmp::AmfMembers;
        sendValues({AmfValue("_error"), AmfValue(1), AmfValue::null(),
                    AmfValue::object(AmfMembers{{"level", AmfValue("error")},
                                                {"code", AmfValue(code)},
                                                {"description", AmfValue("not today")}})});
    }
    void onStatus(const QString& code, quint32 msid = 0, const QString& level = QStringLiteral("status")) {
        using rtmp::AmfMembers;
        sendCommand(
            "onStatus", 0,
            {AmfValue::object(AmfMembers{
                {"level", AmfValue(level)}, {"code", AmfValue(code)}, {"description", AmfValue("d")}})},
            rtmp::MsgType::CommandAmf0, msid);
    }
    // Answers every createStream with the next stream id (1, 2, ...).
    bool autoCreateStream = true;
    quint32 nextStreamId = 1;

private:
    void onMessage(const rtmp::RtmpMessage& m) {
        Received r;
        r.message = m;
        const bool amf3 = m.type == rtmp::MsgType::CommandAmf3 || m.type == rtmp::MsgType::DataAmf3;
        if (amf3 || m.type == rtmp::MsgType::CommandAmf0 || m.type == rtmp::MsgType::DataAmf0) {
            auto v = rtmp::decodeCommandValues(m.payload, amf3);
            r.decoded = v.ok();
            if (v.ok()) r.values = v.value();
        }
        received.push_back(r);
        if (autoCreateStream && r.name() == "createStream")
            sendCommand("_result", r.txn(), {AmfValue(double(nextStreamId++))});
    }

    quint32 pingToken_ = 0x5e77e000;

public:
    rtmp::PipeTransport* pipe;
    rtmp::WireSession* session;
};

} // namespace testpeer
