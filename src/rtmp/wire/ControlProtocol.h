#pragma once
// The protocol-control part of an RTMP session that client and server share: acknowledgement window
// (both ways), peer bandwidth, and user control events (encode, decode, answer pings).
//
// Acknowledgements: we send one each time the bytes received since the last one reach HALF the window
// the peer announced. Peers that stop sending when a full window is unacknowledged never stall on us,
// and the cost is one 4-byte message per half window. A window of 0 turns acknowledgements off.
//
// Peer bandwidth: hard sets the limit, soft lowers it only, dynamic acts as hard when the last limit was
// hard and is ignored otherwise. When the limit changes we answer with Window Ack Size of the new value
// (the peer then expects our acknowledgements at that window). Output is not throttled by it.

#include "rtmp/wire/RtmpMessage.h"

#include <QString>
#include <functional>
#include <optional>

namespace rtmp {

struct UserControl {
    enum Event : quint16 {
        StreamBegin = 0,
        StreamEOF = 1,
        StreamDry = 2,
        SetBufferLength = 3,
        StreamIsRecorded = 4,
        PingRequest = 6,
        PingResponse = 7,
        BufferEmpty = 31,
        BufferReady = 32,
    };

    quint16 event = 0;
    quint32 value = 0;    // stream id, or the timestamp of a ping
    quint32 bufferMs = 0; // SetBufferLength only
    QByteArray extra;     // data past the known fields (unknown events keep all their data here)

    static UserControl streamBegin(quint32 streamId) { return {StreamBegin, streamId, 0, {}}; }
    static UserControl streamEof(quint32 streamId) { return {StreamEOF, streamId, 0, {}}; }
    static UserControl streamDry(quint32 streamId) { return {StreamDry, streamId, 0, {}}; }
    static UserControl setBufferLength(quint32 streamId, quint32 ms) {
        return {SetBufferLength, streamId, ms, {}};
    }
    static UserControl streamIsRecorded(quint32 streamId) { return {StreamIsRecorded, streamId, 0, {}}; }
    static UserControl pingRequest(quint32 timestamp) { return {PingRequest, timestamp, 0, {}}; }
    static UserControl pingResponse(quint32 timestamp) { return {PingResponse, timestamp, 0, {}}; }
    static UserControl bufferEmpty(quint32 streamId) { return {BufferEmpty, streamId, 0, {}}; }
    static UserControl bufferReady(quint32 streamId) { return {BufferReady, streamId, 0, {}}; }

    QByteArray encode() const;
    // Type 4 message on msid 0.
    RtmpMessage toMessage(quint32 timestamp = 0) const;
    // Known events must carry their fields; unknown events need only the 2-byte code.
    static std::optional<UserControl> decode(const QByteArray& payload, QString* error = nullptr);

    bool operator==(const UserControl& o) const {
        return event == o.event && value == o.value && bufferMs == o.bufferMs && extra == o.extra;
    }
};

namespace control {
RtmpMessage setChunkSize(quint32 size);
RtmpMessage abort(quint32 csid);
RtmpMessage acknowledgement(quint32 bytesReceived);
RtmpMessage windowAckSize(quint32 window);
enum class LimitType : quint8 { Hard = 0, Soft = 1, Dynamic = 2 };
RtmpMessage setPeerBandwidth(quint32 window, LimitType limit);
// Reads the u32 at the start of a type 1/2/3/5 body; false when it is shorter than 4 bytes.
bool readU32(const QByteArray& payload, quint32* value);
} // namespace control

class ControlProtocol {
public:
    using SendFn = std::function<void(const RtmpMessage&)>;
    using UserControlFn = std::function<void(const UserControl&)>;

    explicit ControlProtocol(SendFn send = {});
    void setSender(SendFn send) { send_ = std::move(send); }
    // Called for every user control event after pings are answered.
    void setUserControlHandler(UserControlFn fn) { onUserControl_ = std::move(fn); }

    // Counts bytes read from the peer (chunk bytes after the handshake) and acknowledges as needed.
    void bytesReceived(quint64 count);

    // Handles types 3, 4, 5, 6 (and ignores 1, 2, which the chunk reader applies). Returns true when the
    // message was a control message, whether or not it was well formed; malformed ones are dropped and
    // lastError() says why.
    bool handle(const RtmpMessage& msg);

    // Announce our acknowledgement window / the peer's bandwidth limit (sends the message).
    void sendWindowAckSize(quint32 window);
    void sendSetPeerBandwidth(quint32 window, control::LimitType limit);
    void sendUserControl(const UserControl& event);

    quint32 ackWindow() const { return ackWindow_; } // the window the peer wants us to acknowledge
    quint32 peerBandwidth() const { return peerBandwidth_; }
    quint64 totalBytesReceived() const { return received_; }
    quint32 lastAckSent() const { return lastAckSent_; }
    quint32 lastAckFromPeer() const { return peerAck_; } // bytes the peer said it received
    quint32 windowSentToPeer() const { return ownWindow_; }
    QString lastError() const { return lastError_; }

private:
    void send(const RtmpMessage& msg);

    SendFn send_;
    UserControlFn onUserControl_;
    quint32 ackWindow_ = 0; // 0 until the peer announces one
    quint64 received_ = 0;
    quint64 ackedAt_ = 0; // received_ when the last acknowledgement went out
    quint32 lastAckSent_ = 0;
    quint32 peerAck_ = 0;
    quint32 peerBandwidth_ = 0;
    std::optional<control::LimitType> lastLimit_;
    quint32 ownWindow_ = 0;
    QString lastError_;
};

} // namespace rtmp
