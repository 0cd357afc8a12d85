#include "Logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "parlivo.platform")
Q_LOGGING_CATEGORY(lcStore, "parlivo.platform.store")
Q_LOGGING_CATEGORY(lcHttp, "parlivo.platform.http")
