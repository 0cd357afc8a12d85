#pragma once
// The meeting most client tests join: media server "H" (any address reaches the PipeNetwork), the
// application "d/r", one rtmp attempt with a 5 s delay; `extra` is more of the query string.

#include "utilities/ParametersManager.h"

#include <QString>

namespace testsupport {

inline const QString kMeetingApp = QStringLiteral("d/r");
inline const QString kMeetingDirectory = QStringLiteral("/d/r");

inline void meetingParameters(const QString& extra = QString()) {
    ParametersManager::resetForTests();
    ParametersManager::setParamsFromQueryString(
        QStringLiteral("rtmpUrl=H&directory=%2Fd%2Fr&meetingMode=participant&attendeeName=Ann&protocols=rtmp&"
                       "ports=1935&connectionDelays=5000") +
        (extra.isEmpty() ? QString() : QStringLiteral("&") + extra));
}

} // namespace testsupport
