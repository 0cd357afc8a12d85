#pragma once
// What the service asks of an application at a media path (a meeting room, the phone): the RTMP
// server's hooks for one connection, once the service has chosen the application by the path the
// client connected to.

#include "rtmp/server/RtmpServer.h"

namespace service {

class ServerApplication {
public:
    virtual ~ServerApplication() = default;

    virtual rtmp::ConnectDecision admit(rtmp::ServerSession& session,
                                        const rtmp::ConnectRequest& request) = 0;
    virtual void clientConnected(rtmp::ServerSession& session) = 0;
    virtual void sessionEnded(rtmp::ServerSession* session) = 0;
    virtual void handleCall(rtmp::ServerSession& session, rtmp::ServerCall& call) = 0;
    virtual bool mayPublish(rtmp::ServerSession& session, const QString& name, QString* reason) = 0;
    virtual bool mayPlay(rtmp::ServerSession& session, const QString& name, QString* reason) = 0;
    virtual bool mayUseSharedObject(const rtmp::ServerSession& session, const QString& name) {
        Q_UNUSED(session);
        Q_UNUSED(name);
        return true;
    }
    // The name a client's publish of `name` has in the server's stream registry.
    virtual QString publishName(const rtmp::ServerSession& session, const QString& name) const {
        Q_UNUSED(session);
        return name;
    }
};

} // namespace service
