#pragma once
// What the model tests share besides tests/support: a log of bus events. Every connection of the
// client (the meeting's and the VoIP manager's) reaches the PipeNetwork of tests/support.

#include "EventLoop.h"
#include "MeetingParameters.h"
#include "PipeNetwork.h"

#include "control/EventBus.h"

#include <QStringList>

namespace fixture {

// Records the identifiers of the bus events of the given types, in order (the last part of each).
class BusLog : public QObject {
public:
    explicit BusLog(const QStringList& types) {
        for (const QString& type : types)
            EventBus::getInstance().subscribe(type, this, [this](AbstractCorvaniEvent& e) {
                names << e.type().section(QLatin1Char('.'), -1);
            });
    }
    int count(const QString& name) const { return int(names.count(name)); }
    QStringList names;
};

} // namespace fixture
