#pragma once
// Calls from the server onto a local QObject, by method name, through the meta-object system.
//
// Which methods: only public Q_INVOKABLE methods declared below QObject (slots, signals and QObject's
// own methods such as deleteLater are never reachable from the wire).
//
// How a method is chosen, for N arguments from the server:
//  1. A method with exactly N parameters whose every argument converts to the parameter's type, the
//     first in declaration order. A QVariant parameter takes the argument as it came; null or
//     undefined give the parameter type's default value; a QVariantList parameter only takes an
//     argument that is an array.
//  2. Otherwise a method whose only parameter is a QVariantList (the variadic form): it is given all
//     N arguments as the list. So `void f(const QVariantList& args)` sees f() as [], f(1, "a") as
//     [1, "a"], f("a") as ["a"], and f([1, 2]) - one array argument - as [1, 2].
//  3. Otherwise the first method of that name whose parameters the arguments fit once cut or padded
//     to its count: extra arguments are ignored, missing ones are undefined (an invalid QVariant, or
//     the parameter type's default value). So a call never fails for its number of arguments alone.
// At most 10 parameters. The return value, converted to QVariant (invalid for void), is what the
// caller sends back as the `_result` when one was asked for.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace rtmp {

struct ClientCallResult {
    enum class Status { Ok, NoTarget, NoSuchMethod, ArgumentsDoNotFit, InvokeFailed };
    Status status = Status::NoTarget;
    QVariant value; // the method's return value (invalid for void)
    bool returnsValue = false;
    QString error; // for logs and `_error` descriptions

    bool ok() const { return status == Status::Ok; }
};

ClientCallResult invokeClientMethod(QObject* target, const QString& method, const QVariantList& args);

// True when `target` has a reachable method of that name (any arity).
bool hasClientMethod(const QObject* target, const QString& method);

} // namespace rtmp
