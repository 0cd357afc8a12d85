#pragma once
// The one process-wide parameter set: text values by key, filled from query strings and read through
// four typed readers. Values are only added or overwritten, never removed.

#include "enum/ParameterEnum.h"

#include <QHash>
#include <QStringList>
#include <QVariant>
#include <limits>
#include <optional>

class ParametersManager {
public:
    ParametersManager() = delete;

    // The set itself; any part may write an entry directly by key.
    static QHash<QString, QVariant>& params();

    // The platform's launch parameters (none on a desktop build).
    static QHash<QString, QVariant> getStartupParams();

    static void setParamsFromQueryString(const QString& text);
    static void setParamsFromQueryArray(const QStringList& items);

    static bool getBoolean(ParameterEnum::Key key);
    static QString getString(ParameterEnum::Key key, const QString& defaultValue = QString());
    static double getNumber(ParameterEnum::Key key,
                            double defaultValue = std::numeric_limits<double>::quiet_NaN());
    // No value (nullopt) when the entry is missing or empty and no default was given.
    static std::optional<QStringList> getArray(ParameterEnum::Key key,
                                               const std::optional<QStringList>& defaultValue = std::nullopt,
                                               const QString& separator = QStringLiteral(","));

    // Test support: empties the set (the running application never does).
    static void resetForTests();
};
