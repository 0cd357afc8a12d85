#pragma once
// The roles of a client in a meeting, as texts compared exactly.

#include <QLatin1String>

class MeetingMode {
public:
    MeetingMode() = delete;

    static constexpr QLatin1String HOST{"host"};
    static constexpr QLatin1String PARTICIPANT{"participant"};
    static constexpr QLatin1String PRESENTER{"presenter"};
    // Marks the chat notices this client makes for itself when the host blocks or unblocks its chat.
    static constexpr QLatin1String BLOCKED{"blocked"};
};
