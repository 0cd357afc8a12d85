#pragma once
// Run-time checks for object-oriented patterns: abstract bases that must not be created as themselves,
// and arguments that must (not) be none. They report by throwing and never catch anything.

#include <QString>
#include <QVariant>

class QObject;
struct QMetaObject;

class OOPatternHelper final {
public:
    OOPatternHelper() = delete;

    // Throws InstantiatedAbstractException(klass) when the exact class of `instance` is `klass` itself,
    // NullArgumentException when either is null. Call it on a fully constructed object: inside a base
    // class's constructor every object still has the base's class.
    static void
    ensureAbstractClass(const QMetaObject* klass, const QObject* instance,
                        const QString& context = QStringLiteral("OOPatternHelper.ensureAbstractClass"));
    // Throws NullArgumentException(name, context) when `value` is none.
    static void ensureNotNull(const QVariant& value, const QString& name, const QVariant& context);
    static void ensureNotNull(const void* pointer, const QString& name, const QVariant& context);
    // Throws UnexpectedValueException(name, context, value, "null") unless `value` is none.
    static void ensureNull(const QVariant& value, const QString& name, const QVariant& context);
};
