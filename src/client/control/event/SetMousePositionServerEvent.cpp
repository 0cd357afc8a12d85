#include "control/event/SetMousePositionServerEvent.h"

#include "utilities/ParametersManager.h"

SetMousePositionServerEvent::SetMousePositionServerEvent(const QVariantMap& source)
    : AbstractCorvaniEvent(EVENT), x(ParametersManager::toNumber(source.value(QStringLiteral("x")))),
      y(ParametersManager::toNumber(source.value(QStringLiteral("y")))) {}
