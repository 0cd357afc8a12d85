#include "control/EventJson.h"

#include "control/event/ChatBlockClientEvent.h"
#include "control/event/ChatEvent.h"
#include "control/event/DataLoaderEvent.h"
#include "control/event/MeetMeterEvent.h"
#include "control/event/ParticipantEvent.h"
#include "control/event/PermissionChangeEvent.h"
#include "control/event/SetMousePositionServerEvent.h"
#include "control/event/SetVideoDimensionsFromServerEvent.h"

#include <QJsonValue>
#include <cmath>

namespace {

QJsonValue number(double d) {
    return std::isfinite(d) ? QJsonValue(d) : QJsonValue(QString::number(d));
}

} // namespace

QJsonObject eventToJson(const AbstractCorvaniEvent& event) {
    QJsonObject o{{QStringLiteral("event"), event.type()}};
    if (event.data().isValid()) o.insert(QStringLiteral("data"), QJsonValue::fromVariant(event.data()));
    if (auto* e = dynamic_cast<const ChatEvent*>(&event)) {
        if (e->chatObj.isValid()) o.insert(QStringLiteral("chatObj"), QJsonValue::fromVariant(e->chatObj));
    } else if (auto* e = dynamic_cast<const DataLoaderEvent*>(&event)) {
        o.insert(QStringLiteral("message"), e->message);
    } else if (auto* e = dynamic_cast<const ParticipantEvent*>(&event)) {
        o.insert(QStringLiteral("uid"), e->uid);
        o.insert(QStringLiteral("setPermission"), e->setPermission);
    } else if (auto* e = dynamic_cast<const SetVideoDimensionsFromServerEvent*>(&event)) {
        o.insert(QStringLiteral("width"), number(e->width));
        o.insert(QStringLiteral("height"), number(e->height));
    } else if (auto* e = dynamic_cast<const SetMousePositionServerEvent*>(&event)) {
        o.insert(QStringLiteral("x"), number(e->x));
        o.insert(QStringLiteral("y"), number(e->y));
    } else if (auto* e = dynamic_cast<const ChatBlockClientEvent*>(&event)) {
        o.insert(QStringLiteral("isBlocked"), e->isBlocked);
    } else if (auto* e = dynamic_cast<const PermissionChangeEvent*>(&event)) {
        o.insert(QStringLiteral("permission"), e->permission);
    } else if (auto* e = dynamic_cast<const MeetMeterEvent*>(&event)) {
        o.insert(QStringLiteral("value"), number(e->value));
        o.insert(QStringLiteral("percentVoting"), number(e->percentVoting));
    }
    return o;
}
