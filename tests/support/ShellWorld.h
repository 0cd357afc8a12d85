// What a walk through the real shell joins against: the virtual clock, the in-memory media server
// serving a meeting room, and the fake web API; and the bounded wait such walks use.
#pragma once

#include "FakeWebApi.h"
#include "PipeNetwork.h"
#include "ScreenHost.h"

#include "platform/VirtualClock.h"

#include <functional>

namespace testsupport {

struct ShellWorld {
    ShellWorld() { media.serveMeetingRoom(); }
    platform::VirtualClock clock;
    PipeNetwork media;
    FakeWebApi api;
};

// Runs events (and, with a world, virtual time in 50 ms steps) until `done`; bounded twice: in rounds,
// and in real time for the web answers on loopback.
bool runUntil(const std::function<bool()>& done, ShellWorld* world, int rounds = 1000);

// Sets a field's text the way its text input takes typing.
void setFieldText(Shell& shell, const QString& objectName, const QString& text);

} // namespace testsupport
