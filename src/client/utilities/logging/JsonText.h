#pragma once
// The compact JSON text of the values log lines carry (maps with plain keys, lists, texts, numbers,
// flags, nulls), written straight from the variant. Qt's own route builds a JSON object of the whole
// value first, which cost about a third of every line the client logs; this gives the same text.

#include <QString>
#include <QVariant>
#include <optional>

namespace JsonText {

// The text QJsonDocument would write for QJsonValue::fromVariant(value), or nothing when the value holds
// something this writer leaves to Qt: other types, keys beyond ASCII, numbers that are not finite,
// texts with a lone surrogate, or nesting deeper than 64.
std::optional<QString> of(const QVariant& value);

} // namespace JsonText
