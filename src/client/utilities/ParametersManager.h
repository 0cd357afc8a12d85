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

    // Removes the first "parlivo:" and merges the "&"-separated items (see setParamsFromQueryArray).
    static void setParamsFromQueryString(const QString& text);
    // Merges items of the form key=value: the value is the piece between the first and the second "="
    // (so "a=b=c" stores "b"), percent-decoded (%XX, %uXXXX; anything else, "+" included, unchanged).
    // Empty items are skipped. An item without "=" stores its key with an absent (invalid) value, which
    // every reader treats as missing, so getNumber gives its default rather than 0.
    static void setParamsFromQueryArray(const QStringList& items);

    static bool getBoolean(ParameterEnum::Key key);
    static QString getString(ParameterEnum::Key key, const QString& defaultValue = QString());
    static double getNumber(ParameterEnum::Key key,
                            double defaultValue = std::numeric_limits<double>::quiet_NaN());
    // No value (nullopt) when the entry is missing or empty and no default was given. Pieces keep empty
    // texts and blanks; an empty separator splits into single characters.
    static std::optional<QStringList> getArray(ParameterEnum::Key key,
                                               const std::optional<QStringList>& defaultValue = std::nullopt,
                                               const QString& separator = QStringLiteral(","));

    // Text to number the way getNumber reads it: surrounding white space ignored; a decimal number with
    // optional sign, fraction and exponent, [+-]Infinity, or hexadecimal digits after a lower-case "0x"
    // with no sign; empty or white-space-only text is 0; anything else is NaN.
    static double parseNumber(const QString& text);
    // Any value to number: texts as parseNumber, numbers as they are, flags 1/0, null 0, a missing
    // (invalid) value and everything else NaN. Used for numeric fields of objects from the server.
    static double toNumber(const QVariant& value);

    // Test support: empties the set (the running application never does).
    static void resetForTests();
};
