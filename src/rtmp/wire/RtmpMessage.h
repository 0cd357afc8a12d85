#pragma once
// One RTMP message as the chunk layer delivers and accepts it: the raw body bytes, no AMF decoding.

#include <QByteArray>
#include <QMetaType>
#include <QtGlobal>

namespace rtmp {

// Message type ids (the byte in a chunk's message header).
namespace MsgType {
inline constexpr quint8 SetChunkSize = 1;
inline constexpr quint8 Abort = 2;
inline constexpr quint8 Acknowledgement = 3;
inline constexpr quint8 UserControl = 4;
inline constexpr quint8 WindowAckSize = 5;
inline constexpr quint8 SetPeerBandwidth = 6;
inline constexpr quint8 Audio = 8;
inline constexpr quint8 Video = 9;
inline constexpr quint8 DataAmf3 = 15;
inline constexpr quint8 SharedObjectAmf3 = 16;
inline constexpr quint8 CommandAmf3 = 17;
inline constexpr quint8 DataAmf0 = 18;
inline constexpr quint8 SharedObjectAmf0 = 19;
inline constexpr quint8 CommandAmf0 = 20;
inline constexpr quint8 Aggregate = 22;
} // namespace MsgType

// Chunk stream ids the writer picks when the caller passes none (see defaultChunkStreamId).
namespace ChunkStream {
inline constexpr quint32 Control = 2;       // types 1..6, always message stream 0
inline constexpr quint32 Command = 3;       // commands, data and shared objects on message stream 0
inline constexpr quint32 StreamCommand = 5; // commands and data on a media stream (play, publish, onMetaData)
inline constexpr quint32 Audio = 4;
inline constexpr quint32 Video = 6;
inline constexpr quint32 Min = 2;
inline constexpr quint32 Max = 65599;
} // namespace ChunkStream

// The largest body the wire format can carry (24-bit length field).
inline constexpr quint32 kMaxProtocolMessageSize = 0xFFFFFF;

struct RtmpMessage {
    quint8 type = 0;
    quint32 streamId = 0;  // message stream id (0 = the connection itself)
    quint32 timestamp = 0; // milliseconds, wraps at 2^32
    QByteArray payload;
    // The chunk stream the message came on. On send it is only a hint: ChunkWriter takes the csid argument.
    quint32 chunkStreamId = 0;

    // Same message whatever chunk stream carried it.
    bool operator==(const RtmpMessage& o) const {
        return type == o.type && streamId == o.streamId && timestamp == o.timestamp && payload == o.payload;
    }
    bool isControl() const { return type >= MsgType::SetChunkSize && type <= MsgType::SetPeerBandwidth; }
};

// The chunk stream a message goes on by kind: control on 2, connection-level commands on 3, per-stream
// commands/data on 5, audio on 4, video (and aggregates) on 6. Different kinds keep their own header
// compression; streams share them (the writer switches to fmt 0 when the stream id changes), which keeps
// every id low: some servers refuse chunk stream ids of 32 and above.
quint32 defaultChunkStreamId(const RtmpMessage& msg);

} // namespace rtmp

Q_DECLARE_METATYPE(rtmp::RtmpMessage)
