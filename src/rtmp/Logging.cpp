#include "rtmp/Logging.h"

Q_LOGGING_CATEGORY(lcWire, "parlivo.rtmp.wire")
Q_LOGGING_CATEGORY(lcTransport, "parlivo.rtmp.transport")
Q_LOGGING_CATEGORY(lcConnection, "parlivo.rtmp.connection")
Q_LOGGING_CATEGORY(lcStream, "parlivo.rtmp.stream")
Q_LOGGING_CATEGORY(lcServer, "parlivo.rtmp.server")
Q_LOGGING_CATEGORY(lcServerStream, "parlivo.rtmp.server.stream")
Q_LOGGING_CATEGORY(lcTunnel, "parlivo.rtmp.tunnel")
