#pragma once
// The meetings the client tests join, as the query strings the web API would answer; `extra` is more
// of the query string. The media server "H" is reached through the PipeNetwork (any address is).

#include "utilities/ParametersManager.h"

#include <QString>

namespace testsupport {

// Most tests: the application "d/r", one rtmp attempt with a 5 s delay.
inline const QString kMeetingApp = QStringLiteral("d/r");
inline const QString kMeetingDirectory = QStringLiteral("/d/r");

inline void meetingParameters(const QString& extra = QString()) {
    ParametersManager::resetForTests();
    ParametersManager::setParamsFromQueryString(
        QStringLiteral("rtmpUrl=H&directory=%2Fd%2Fr&meetingMode=participant&attendeeName=Ann&protocols=rtmp&"
                       "ports=1935&connectionDelays=5000") +
        (extra.isEmpty() ? QString() : QStringLiteral("&") + extra));
}

// The meeting the meeting and chat screens show in full: a host, the attendee's PIN, the shared screen
// and the conference audio, chat, the participant list and the listen button; rtmp with a 3 s delay.
inline void roomParameters(const QString& extra = QString()) {
    ParametersManager::resetForTests();
    QString query = QStringLiteral(
        "rtmpUrl=H&directory=%2Fscreens%2Froom&meetingMode=participant&attendeeName=Ann&hostId=h1&userPin="
        "1717&"
        "protocols=rtmp&ports=1935&connectionDelays=3000&desktopStream=desktop&audioStream=conference&"
        "chatEnabled=true&participantListVisible=true&showAudioListenButton=true");
    if (!extra.isEmpty()) query += QLatin1Char('&') + extra;
    ParametersManager::setParamsFromQueryString(query);
}

} // namespace testsupport
