#include "utilities/OOPatternHelper.h"

#include "utilities/TextForm.h"
#include "utilities/exceptions/InstantiatedAbstractException.h"
#include "utilities/exceptions/NullArgumentException.h"

#include <QObject>

void OOPatternHelper::ensureAbstractClass(const QMetaObject* klass, const QObject* instance,
                                          const QString& context) {
    ensureNotNull(klass, QStringLiteral("klass"), context);
    ensureNotNull(instance, QStringLiteral("instance"), context);
    if (instance->metaObject() == klass) throw InstantiatedAbstractException(*klass);
}

void OOPatternHelper::ensureNotNull(const QVariant& value, const QString& name, const QVariant& context) {
    if (TextForm::isNone(value)) throw NullArgumentException(name, context);
}

void OOPatternHelper::ensureNotNull(const void* pointer, const QString& name, const QVariant& context) {
    if (!pointer) throw NullArgumentException(name, context);
}

void OOPatternHelper::ensureNull(const QVariant& value, const QString& name, const QVariant& context) {
    if (!TextForm::isNone(value))
        throw UnexpectedValueException(name, TextForm::of(context), value, QStringLiteral("null"));
}
