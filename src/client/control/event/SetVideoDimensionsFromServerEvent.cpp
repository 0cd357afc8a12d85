#include "control/event/SetVideoDimensionsFromServerEvent.h"

#include "utilities/ParametersManager.h"
#include "utilities/logging/SimpleLogger.h"

#include <QVariantMap>

#include <cmath>

namespace {

double dimension(const QVariantMap& source, const QString& primary, const QString& fallback) {
    const double value = ParametersManager::toNumber(source.value(primary));
    if (value == 0 || std::isnan(value)) return ParametersManager::toNumber(source.value(fallback));
    return value;
}

} // namespace

SetVideoDimensionsFromServerEvent::SetVideoDimensionsFromServerEvent(const QVariantMap& source)
    : AbstractCorvaniEvent(EVENT),
      width(dimension(source, QStringLiteral("width"), QStringLiteral("shareScreenWidth"))),
      height(dimension(source, QStringLiteral("height"), QStringLiteral("shareScreenHeight"))) {
    SimpleLogger::log(QVariantMap{{QStringLiteral("width"), width}, {QStringLiteral("height"), height}});
}
