#include "LoopbackMediaServer.h"

#include "rtmp/server/ServerSession.h"

namespace testsupport {

LoopbackMediaServer::LoopbackMediaServer() {
    rtmp::ListenerConfig config;
    config.address = QHostAddress::LocalHost;
    QString error;
    listener = server.listen(config, &error);
    if (listener < 0) qWarning("media server: %s", qPrintable(error));
    server.setConnectHandler([this](rtmp::ServerSession&, const rtmp::ConnectRequest& request) {
        ++connects;
        attendeeNames << (request.arguments.size() > 1 ? request.arguments.at(1).toQVariant().toString()
                                                       : QString());
        return rtmp::ConnectDecision::accept();
    });
}

quint16 LoopbackMediaServer::port() const {
    return server.port(listener);
}

QByteArray LoopbackMediaServer::settings(const QString& extra) const {
    QString s = QStringLiteral(
                    "rtmpUrl=127.0.0.1&directory=%2Fparlivo%2Froom1&meetingMode=participant&protocols=rtmp&"
                    "ports=%1&connectionDelays=5000&meetingName=Weekly%20review")
                    .arg(port());
    if (!extra.isEmpty()) s += QLatin1Char('&') + extra;
    return s.toUtf8();
}

} // namespace testsupport
