#include "rtmp/ServerLogging.h"

Q_LOGGING_CATEGORY(lcServer, "parlivo.rtmp.server")
Q_LOGGING_CATEGORY(lcServerStream, "parlivo.rtmp.server.stream")
Q_LOGGING_CATEGORY(lcTunnel, "parlivo.rtmp.tunnel")
