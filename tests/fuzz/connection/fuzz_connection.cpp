// A MediaConnection (with a playing stream and client objects) behind a real handshake on synchronous
// in-memory pipes; the input's first byte picks the state (answered connect or not, AMF3 agreed or not),
// the rest goes to the client as raw chunk bytes from the server. Seeds: make_seeds.py beside this file.

#include "platform/VirtualClock.h"
#include "rtmp/amf/AmfCommand.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/MediaStream.h"
#include "rtmp/transport/TransportPipe.h"
#include "rtmp/wire/WireSession.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstdint>

namespace {

class FuzzClient : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void setClientId(const QString& id) { last_ = id; }
    Q_INVOKABLE int add(int a, int b) { return int(unsigned(a) + unsigned(b)); }
    Q_INVOKABLE void any(const QVariantList& args) { count_ += args.size(); }
    Q_INVOKABLE QVariant echo(const QVariant& v) { return v; }
    Q_INVOKABLE void onMetaData(const QVariantMap& m) { count_ += m.size(); }
    Q_INVOKABLE void close() {
        if (conn) conn->close();
    }
    rtmp::MediaConnection* conn = nullptr;

private:
    QString last_;
    qsizetype count_ = 0;
};

class NullSink : public rtmp::MediaSink {
public:
    void audioMessage(quint32, const QByteArray& b) override { bytes += b.size(); }
    void videoMessage(quint32, const QByteArray& b) override { bytes += b.size(); }
    qsizetype bytes = 0;
};

struct Env {
    Env() {
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
        static int argc = 1;
        static char name[] = "fuzz_rtmp_connection";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        clock = new platform::VirtualClock(true);
    }
    QCoreApplication* app;
    platform::VirtualClock* clock;
};

void send(rtmp::WireSession& s, const QList<rtmp::AmfValue>& values) {
    auto body = rtmp::encodeCommandValues(values, rtmp::AmfEncoding::Amf0);
    if (!body.ok()) return;
    rtmp::RtmpMessage m;
    m.type = rtmp::MsgType::CommandAmf0;
    m.payload = body.value();
    s.send(m);
}

void drain() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Env env;
    if (size < 1) return 0;
    const quint8 mode = data[0];
    {
        auto* serverPipe = new rtmp::PipeTransport;
        serverPipe->setSynchronous(true);
        rtmp::WireSession server(rtmp::WireSession::Role::Server, serverPipe);
        QObject::connect(serverPipe, &rtmp::Transport::connected, &server, [&] { server.start(); });

        rtmp::MediaConnection conn;
        conn.setTransportFactory([serverPipe](const rtmp::Endpoint&) -> rtmp::Transport* {
            auto* end = new rtmp::PipeTransport;
            end->setSynchronous(true);
            rtmp::PipeTransport::link(end, serverPipe);
            return end;
        });
        FuzzClient client;
        client.conn = &conn;
        conn.setClient(&client);
        rtmp::MediaStream stream(&conn);
        NullSink sink;
        FuzzClient streamClient;
        stream.setSink(&sink);
        stream.setClient(&streamClient);
        stream.play(QStringLiteral("desktop"));
        conn.connect(QStringLiteral("rtmp://fuzz.invalid/app"));

        if (mode & 1) {
            using rtmp::AmfValue;
            send(server, {AmfValue("_result"), AmfValue(1), AmfValue::null(),
                          AmfValue::object({{"code", AmfValue("NetConnection.Connect.Success")},
                                            {"objectEncoding", AmfValue((mode & 2) ? 3 : 0)}})});
            // createStream is the first call after success: transaction 2.
            send(server, {AmfValue("_result"), AmfValue(2), AmfValue::null(), AmfValue(1)});
        }
        serverPipe->write(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
        if (mode & 4) env.clock->advance(120000);
        drain();
    }
    drain();
    return 0;
}

#include "fuzz_connection.moc"
