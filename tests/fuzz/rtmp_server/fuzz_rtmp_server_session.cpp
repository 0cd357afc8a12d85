// Bytes from a hostile client after a proper handshake, into a whole server over synchronous in-memory
// pipes. The first byte picks a prefix of well-formed commands (connect, publish, play, a shared
// object) so the rest reaches the later states too; then time runs on, so pings, time-outs and the
// teardown run as well. Nothing may crash, leak or hang.

#include "platform/VirtualClock.h"
#include "rtmp/amf/AmfCommand.h"
#include "rtmp/server/RtmpServer.h"
#include "rtmp/sharedobject/SharedObjectMessage.h"
#include "rtmp/transport/TransportPipe.h"
#include "rtmp/wire/WireSession.h"

#include <QCoreApplication>
#include <QLoggingCategory>

using namespace rtmp;

namespace {

RtmpMessage command(quint32 msid, const QList<AmfValue>& values) {
    RtmpMessage m;
    m.type = MsgType::CommandAmf0;
    m.streamId = msid;
    m.payload = encodeCommandValues(values, AmfEncoding::Amf0).valueOr(QByteArray());
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
        return new QCoreApplication(argc, argv);
    }();
    Q_UNUSED(app);
    if (size < 1) return 0;

    platform::VirtualClock clock;
    {
        RtmpServer server;
        server.setCallHandler("echo",
                              [](ServerSession&, ServerCall& call) { call.reply(call.arguments.value(0)); });
        auto* client = new PipeTransport;
        auto* serverEnd = new PipeTransport;
        client->setSynchronous(true);
        serverEnd->setSynchronous(true);
        PipeTransport::link(client, serverEnd);
        server.attach(serverEnd);
        WireSession wire(WireSession::Role::Client, client);
        wire.open(Endpoint{});
        if (wire.isReady()) {
            const uint8_t mode = data[0];
            if (mode & 1) {
                wire.send(command(
                    0, {"connect", 1.0,
                        AmfValue::object({{"app", "app"}, {"objectEncoding", (mode & 8) ? 3.0 : 0.0}})}));
                wire.send(command(0, {"createStream", 2.0, AmfValue::null()}));
                if (mode & 2) wire.send(command(1, {"publish", 0.0, AmfValue::null(), "s", "live"}));
                if (mode & 4) wire.send(command(1, {"play", 0.0, AmfValue::null(), "s"}));
                if (mode & 16) {
                    SharedObjectMessage use;
                    use.name = QStringLiteral("so");
                    use.events = {SharedObjectEvent::use()};
                    RtmpMessage m;
                    m.type = MsgType::SharedObjectAmf0;
                    m.payload = encodeSharedObjectMessage(use, AmfEncoding::Amf0).valueOr(QByteArray());
                    wire.send(m);
                }
            }
            if (wire.isReady() && client->isConnected())
                client->write(QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)));
        }
        clock.advance(120000);
        QCoreApplication::sendPostedEvents();
    }
    QCoreApplication::sendPostedEvents();
    return 0;
}
