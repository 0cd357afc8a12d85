#include "ConnectionLogging.h"

Q_LOGGING_CATEGORY(lcConnection, "parlivo.rtmp.connection")
Q_LOGGING_CATEGORY(lcStream, "parlivo.rtmp.stream")
