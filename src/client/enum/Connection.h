#pragma once
// Names of the encrypted RTMP variants. Nothing reads them: the protocols and ports tried come from
// the meeting's parameters.

#include <QLatin1String>

class Connection {
public:
    Connection() = delete;

    static constexpr QLatin1String PROTOCOL_RTMPE{"rtmpe://"};
    static constexpr QLatin1String PROTOCOL_RTMPTE{"rtmpte://"};
    static constexpr QLatin1String PORT_RTMPTE{"1935"};
};
