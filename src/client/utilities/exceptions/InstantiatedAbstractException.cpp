#include "utilities/exceptions/InstantiatedAbstractException.h"

#include "utilities/TextForm.h"

InstantiatedAbstractException::InstantiatedAbstractException(const QMetaObject& klass, int id)
    : Exception(TextForm::ofClass(klass) + QStringLiteral(" cannot be directly instantiated."), id) {}

InstantiatedAbstractException::InstantiatedAbstractException(const QVariant& subject, int id)
    : Exception(TextForm::of(subject) + QStringLiteral(" must be overridden"), id) {}
