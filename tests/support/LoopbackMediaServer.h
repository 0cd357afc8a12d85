#pragma once
// A media server on 127.0.0.1 (a real listener on a free port) that accepts every connect, for the
// tests that run the whole login path over real sockets.

#include "rtmp/server/RtmpServer.h"

#include <QStringList>

namespace testsupport {

class LoopbackMediaServer {
public:
    LoopbackMediaServer();
    quint16 port() const;
    int connectCount() const { return connects; }
    // The settings answer of a meeting on this server.
    QByteArray settings(const QString& extra = QString()) const;
    rtmp::RtmpServer server;
    int listener = -1;
    int connects = 0;
    // the attendee name of each connect (its second argument)
    QStringList attendeeNames;
};

} // namespace testsupport
