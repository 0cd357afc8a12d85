#pragma once
// A value that may not stand where it stands: "Value <name> in context <context> cannot be <value>."
// followed by " <extra>" when an extra is given.

#include "utilities/exceptions/Exception.h"

class UnexpectedValueException : public Exception {
public:
    UnexpectedValueException(const QString& name, const QString& context, const QVariant& value,
                             const QVariant& extra = QVariant(), int id = 0);

    static QString compose(const QString& name, const QString& context, const QVariant& value,
                           const QVariant& extra);
};
