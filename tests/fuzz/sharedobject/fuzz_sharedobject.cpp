// Shared object bodies as a peer may send them; the first input byte picks type 19 or type 16. A body
// that decodes must re-encode stably, go through the server's registry as a client's message, and
// reach a client object as a server's message.
#include "rtmp/client/RemoteSharedObject.h"
#include "rtmp/server/ServerSharedObjects.h"
#include "rtmp/sharedobject/SharedObjectChannel.h"
#include "rtmp/sharedobject/SharedObjectMessage.h"
#include "rtmp/wire/RtmpMessage.h"

#include <cstdlib>

namespace {

[[noreturn]] void broken() {
    std::abort();
}

class NullChannel : public rtmp::SharedObjectChannel {
public:
    bool isOpen() const override { return true; }
    rtmp::AmfEncoding encoding() const override { return rtmp::AmfEncoding::Amf3; }
    QString uri() const override { return QStringLiteral("rtmp://fuzz/app"); }
    bool send(quint8, const QByteArray&) override { return true; }
    void deliver(quint8 type, const QByteArray& body) { emit messageReceived(type, body); }
};

void checkStable(const rtmp::SharedObjectMessage& message, rtmp::AmfEncoding encoding) {
    using namespace rtmp;
    const auto first = encodeSharedObjectMessage(message, encoding);
    if (!first.ok()) return; // e.g. a name whose replacement characters no longer fit in 65535 bytes
    const auto again = decodeSharedObjectMessage(*first, sharedObjectMessageType(encoding));
    if (!again.ok() || again->events.size() != message.events.size()) broken();
    const auto second = encodeSharedObjectMessage(*again, encoding);
    if (!second.ok() || *second != *first) broken();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rtmp;
    if (size == 0) return 0;
    const quint8 type = (data[0] & 1) ? rtmp::MsgType::SharedObjectAmf3 : rtmp::MsgType::SharedObjectAmf0;
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const auto message = decodeSharedObjectMessage(body, type);
    if (!message.ok()) {
        if (message.error().position < 0 || message.error().position > body.size()) broken();
        return 0;
    }
    (void)message->toDebugString();
    checkStable(*message, AmfEncoding::Amf0);
    checkStable(*message, AmfEncoding::Amf3);

    ServerSharedObjects::Limits limits;
    limits.maxObjectsPerScope = 4;
    ServerSharedObjects registry(limits);
    registry.handleMessage(
        QStringLiteral("app"), 2,
        SharedObjectMessage{message->name, 0, message->persistent, {SharedObjectEvent::use()}});
    for (const auto& out : registry.handleMessage(QStringLiteral("app"), 1, *message))
        (void)encodeSharedObjectMessage(out.message, AmfEncoding::Amf0);
    registry.clientDisconnected(1);
    registry.clientDisconnected(2);

    static NullChannel channel;
    RemoteSharedObject object(message->name, channel.uri(), message->persistent);
    if (!object.connect(&channel)) broken();
    channel.deliver(type, body);
    (void)object.data();
    return 0;
}
