#pragma once
// Status codes that the media connection and its streams report, as exact texts.

#include <QLatin1String>

class StreamStatus {
public:
    StreamStatus() = delete;

    static constexpr QLatin1String PLAY_FAILED{"NetStream.Play.Failed"};
    static constexpr QLatin1String PLAY_INSUFFICIENT_BANDWIDTH{"NetStream.Play.InsufficientBW"};
    static constexpr QLatin1String PLAY_START{"NetStream.Play.Start"};
    static constexpr QLatin1String PLAY_STOP{"NetStream.Play.Stop"};
    static constexpr QLatin1String PLAY_STREAM_NOT_FOUND{"NetStream.Play.StreamNotFound"};
    static constexpr QLatin1String BUFFER_FULL{"NetStream.Buffer.Full"};
    static constexpr QLatin1String PLAY_PUBLISH_NOTIFY{"NetStream.Play.PublishNotify"};
    static constexpr QLatin1String PLAY_UNPUBLISH_NOTIFY{"NetStream.Play.UnpublishNotify"};
    static constexpr QLatin1String CONNECT_CLOSE{"NetConnection.Connect.Closed"};
    static constexpr QLatin1String CONNECT_FAILED{"NetConnection.Connect.Failed"};
    static constexpr QLatin1String CONNECT_REJECTED{"NetConnection.Connect.Rejected"};
    static constexpr QLatin1String CONNECT_NETWORK_CHANGE{"NetConnection.Connect.NetworkChange"};
    static constexpr QLatin1String CONNECT_SUCCESS{"NetConnection.Connect.Success"};
    static constexpr QLatin1String CALL_FAILED{"NetConnection.Call.Failed"};
};
