#include "ServiceLogging.h"

Q_LOGGING_CATEGORY(lcService, "parlivo.service")
Q_LOGGING_CATEGORY(lcWeb, "parlivo.service.web")
Q_LOGGING_CATEGORY(lcAdmin, "parlivo.service.admin")
Q_LOGGING_CATEGORY(lcMeeting, "parlivo.service.meeting")
