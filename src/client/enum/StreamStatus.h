#pragma once
// Status codes that the media connection and its streams report, under the application's names; the
// texts are the RTMP stack's one list.

#include "rtmp/StatusCodes.h"

#include <QLatin1String>

class StreamStatus {
public:
    StreamStatus() = delete;

    static constexpr QLatin1String PLAY_FAILED{rtmp::status::kPlayFailed};
    static constexpr QLatin1String PLAY_INSUFFICIENT_BANDWIDTH{rtmp::status::kPlayInsufficientBandwidth};
    static constexpr QLatin1String PLAY_START{rtmp::status::kPlayStart};
    static constexpr QLatin1String PLAY_STOP{rtmp::status::kPlayStop};
    static constexpr QLatin1String PLAY_STREAM_NOT_FOUND{rtmp::status::kPlayStreamNotFound};
    static constexpr QLatin1String BUFFER_FULL{rtmp::status::kBufferFull};
    static constexpr QLatin1String PLAY_PUBLISH_NOTIFY{rtmp::status::kPlayPublishNotify};
    static constexpr QLatin1String PLAY_UNPUBLISH_NOTIFY{rtmp::status::kPlayUnpublishNotify};
    static constexpr QLatin1String CONNECT_CLOSE{rtmp::status::kConnectClosed};
    static constexpr QLatin1String CONNECT_FAILED{rtmp::status::kConnectFailed};
    static constexpr QLatin1String CONNECT_REJECTED{rtmp::status::kConnectRejected};
    static constexpr QLatin1String CONNECT_NETWORK_CHANGE{rtmp::status::kConnectNetworkChange};
    static constexpr QLatin1String CONNECT_SUCCESS{rtmp::status::kConnectSuccess};
    static constexpr QLatin1String CALL_FAILED{rtmp::status::kCallFailed};
};
