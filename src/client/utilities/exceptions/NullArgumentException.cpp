#include "utilities/exceptions/NullArgumentException.h"

#include "utilities/TextForm.h"

NullArgumentException::NullArgumentException(const QString& name, const QVariant& context, int id)
    : UnexpectedValueException(name, TextForm::of(context), QStringLiteral("null"), QVariant(), id) {}
