#include "rtmp/WireLogging.h"

Q_LOGGING_CATEGORY(lcWire, "parlivo.rtmp.wire")
Q_LOGGING_CATEGORY(lcTransport, "parlivo.rtmp.transport")
