#include "rtmp/wire/RtmpMessage.h"

namespace rtmp {

quint32 defaultChunkStreamId(const RtmpMessage& msg) {
    switch (msg.type) {
    case MsgType::SetChunkSize:
    case MsgType::Abort:
    case MsgType::Acknowledgement:
    case MsgType::UserControl:
    case MsgType::WindowAckSize:
    case MsgType::SetPeerBandwidth:
        return ChunkStream::Control;
    case MsgType::Audio:
        return ChunkStream::Audio;
    case MsgType::Video:
    case MsgType::Aggregate:
        return ChunkStream::Video;
    default:
        return msg.streamId == 0 ? ChunkStream::Command : ChunkStream::StreamCommand;
    }
}

} // namespace rtmp
