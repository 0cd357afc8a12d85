#pragma once
// A required value that is none: "Value <name> in context <context> cannot be null."

#include "utilities/exceptions/UnexpectedValueException.h"

class NullArgumentException : public UnexpectedValueException {
public:
    // `context` is any value, shown by its text form.
    NullArgumentException(const QString& name, const QVariant& context, int id = 0);
};
