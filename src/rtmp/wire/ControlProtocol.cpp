#include "rtmp/wire/ControlProtocol.h"

#include <QtEndian>
#include <algorithm>

namespace rtmp {

namespace {
QByteArray u32Body(quint32 v) {
    QByteArray b(4, Qt::Uninitialized);
    qToBigEndian(v, b.data());
    return b;
}

RtmpMessage controlMessage(quint8 type, QByteArray body) {
    RtmpMessage m;
    m.type = type;
    m.payload = std::move(body);
    m.chunkStreamId = ChunkStream::Control;
    return m;
}

bool hasStreamId(quint16 event) {
    switch (event) {
    case UserControl::StreamBegin:
    case UserControl::StreamEOF:
    case UserControl::StreamDry:
    case UserControl::SetBufferLength:
    case UserControl::StreamIsRecorded:
    case UserControl::PingRequest:
    case UserControl::PingResponse:
    case UserControl::BufferEmpty:
    case UserControl::BufferReady:
        return true;
    default:
        return false;
    }
}
} // namespace

QByteArray UserControl::encode() const {
    QByteArray b;
    b.reserve(10 + extra.size());
    char head[2];
    qToBigEndian(event, head);
    b.append(head, 2);
    if (hasStreamId(event)) b.append(u32Body(value));
    if (event == SetBufferLength) b.append(u32Body(bufferMs));
    b.append(extra);
    return b;
}

RtmpMessage UserControl::toMessage(quint32 timestamp) const {
    RtmpMessage m = controlMessage(MsgType::UserControl, encode());
    m.timestamp = timestamp;
    return m;
}

std::optional<UserControl> UserControl::decode(const QByteArray& payload, QString* error) {
    auto bad = [&](const QString& why) -> std::optional<UserControl> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (payload.size() < 2)
        return bad(QStringLiteral("user control message of %1 bytes").arg(payload.size()));
    UserControl uc;
    uc.event = qFromBigEndian<quint16>(payload.constData());
    qsizetype pos = 2;
    if (hasStreamId(uc.event)) {
        const qsizetype need = uc.event == SetBufferLength ? 10 : 6;
        if (payload.size() < need)
            return bad(QStringLiteral("user control event %1 with %2 bytes, needs %3")
                           .arg(uc.event)
                           .arg(payload.size())
                           .arg(need));
        uc.value = qFromBigEndian<quint32>(payload.constData() + 2);
        pos = 6;
        if (uc.event == SetBufferLength) {
            uc.bufferMs = qFromBigEndian<quint32>(payload.constData() + 6);
            pos = 10;
        }
    }
    uc.extra = payload.mid(pos);
    return uc;
}

namespace control {
RtmpMessage setChunkSize(quint32 size) {
    return controlMessage(MsgType::SetChunkSize, u32Body(size & 0x7FFFFFFF));
}
RtmpMessage abort(quint32 csid) {
    return controlMessage(MsgType::Abort, u32Body(csid));
}
RtmpMessage acknowledgement(quint32 bytesReceived) {
    return controlMessage(MsgType::Acknowledgement, u32Body(bytesReceived));
}
RtmpMessage windowAckSize(quint32 window) {
    return controlMessage(MsgType::WindowAckSize, u32Body(window));
}
RtmpMessage setPeerBandwidth(quint32 window, LimitType limit) {
    QByteArray body = u32Body(window);
    body.append(char(limit));
    return controlMessage(MsgType::SetPeerBandwidth, body);
}
bool readU32(const QByteArray& payload, quint32* value) {
    if (payload.size() < 4) return false;
    *value = qFromBigEndian<quint32>(payload.constData());
    return true;
}
} // namespace control

ControlProtocol::ControlProtocol(SendFn send) : send_(std::move(send)) {}

void ControlProtocol::send(const RtmpMessage& msg) {
    if (send_) send_(msg);
}

void ControlProtocol::bytesReceived(quint64 count) {
    received_ += count;
    if (ackWindow_ == 0) return;
    const quint64 threshold = std::max<quint64>(ackWindow_ / 2, 1);
    if (received_ - ackedAt_ >= threshold) {
        ackedAt_ = received_;
        lastAckSent_ = quint32(received_); // the sequence number wraps at 2^32
        send(control::acknowledgement(lastAckSent_));
    }
}

bool ControlProtocol::handle(const RtmpMessage& msg) {
    lastError_.clear();
    quint32 v = 0;
    switch (msg.type) {
    case MsgType::SetChunkSize:
    case MsgType::Abort:
        return true; // applied by the chunk reader
    case MsgType::Acknowledgement:
        if (!control::readU32(msg.payload, &v))
            lastError_ = QStringLiteral("Acknowledgement with %1 bytes").arg(msg.payload.size());
        else
            peerAck_ = v;
        return true;
    case MsgType::WindowAckSize:
        if (!control::readU32(msg.payload, &v))
            lastError_ = QStringLiteral("Window Acknowledgement Size with %1 bytes").arg(msg.payload.size());
        else
            ackWindow_ = v;
        return true;
    case MsgType::SetPeerBandwidth: {
        if (msg.payload.size() < 5 || !control::readU32(msg.payload, &v)) {
            lastError_ = QStringLiteral("Set Peer Bandwidth with %1 bytes").arg(msg.payload.size());
            return true;
        }
        const auto raw = quint8(msg.payload.at(4));
        if (raw > 2) {
            lastError_ = QStringLiteral("Set Peer Bandwidth with limit type %1").arg(raw);
            return true;
        }
        auto limit = control::LimitType(raw);
        // Dynamic follows a hard limit; with no limit yet there is nothing to be softer than, so it is
        // taken as hard too.
        if (limit == control::LimitType::Dynamic) {
            if (lastLimit_ && *lastLimit_ != control::LimitType::Hard) return true;
            limit = control::LimitType::Hard;
        }
        quint32 next = v;
        if (limit == control::LimitType::Soft && lastLimit_) next = std::min(peerBandwidth_, v);
        lastLimit_ = limit;
        peerBandwidth_ = next;
        if (next != ownWindow_) sendWindowAckSize(next);
        return true;
    }
    case MsgType::UserControl: {
        QString why;
        const auto uc = UserControl::decode(msg.payload, &why);
        if (!uc) {
            lastError_ = why;
            return true;
        }
        if (uc->event == UserControl::PingRequest) send(UserControl::pingResponse(uc->value).toMessage());
        if (onUserControl_) onUserControl_(*uc);
        return true;
    }
    default:
        return false;
    }
}

void ControlProtocol::sendWindowAckSize(quint32 window) {
    ownWindow_ = window;
    send(control::windowAckSize(window));
}

void ControlProtocol::sendSetPeerBandwidth(quint32 window, control::LimitType limit) {
    send(control::setPeerBandwidth(window, limit));
}

void ControlProtocol::sendUserControl(const UserControl& event) {
    send(event.toMessage());
}

} // namespace rtmp
