#include "rtmp/client/ClientObjectDispatch.h"

#include <QMetaMethod>
#include <array>

namespace rtmp {

namespace {

constexpr int kMaxParameters = 10;

bool reachable(const QMetaMethod& m) {
    return m.methodType() == QMetaMethod::Method && m.access() == QMetaMethod::Public &&
           m.parameterCount() <= kMaxParameters;
}

bool isList(const QVariant& v) {
    const int id = v.metaType().id();
    return id == QMetaType::QVariantList || id == QMetaType::QStringList;
}

// Converts `arg` for a parameter of type `type`; false when it does not fit.
bool convertArgument(const QVariant& arg, QMetaType type, QVariant* out) {
    if (type.id() == QMetaType::QVariant) {
        *out = arg;
        return true;
    }
    if (type.id() == QMetaType::QVariantList) {
        if (!isList(arg)) return false;
        *out = arg.toList();
        return true;
    }
    // null and undefined stand for "no value" whatever the declared type, as in the callers' own
    // language; only the two container kinds above ask for more.
    if (!arg.isValid() || arg.metaType().id() == QMetaType::Nullptr) {
        *out = QVariant(type);
        return true;
    }
    if (arg.metaType() == type) {
        *out = arg;
        return true;
    }
    QVariant v = arg;
    if (!v.canConvert(type) || !v.convert(type)) return false;
    *out = v;
    return true;
}

// Converts every argument for the method's parameters (as many as there are); false when one does not fit.
bool fitArguments(const QMetaMethod& m, const QVariantList& args, QList<QVariant>* converted) {
    converted->resize(args.size());
    for (int p = 0; p < args.size(); ++p)
        if (!convertArgument(args[p], m.parameterMetaType(p), &(*converted)[p])) return false;
    return true;
}

ClientCallResult invoke(QObject* target, const QMetaMethod& m, const QList<QVariant>& converted) {
    ClientCallResult r;
    // Storage for the arguments: QVariant parameters point at a QVariant, the rest at the value inside.
    std::array<QGenericArgument, kMaxParameters> a;
    for (int i = 0; i < converted.size(); ++i) {
        const QMetaType type = m.parameterMetaType(i);
        if (type.id() == QMetaType::QVariant)
            a[i] = QGenericArgument("QVariant", &converted[i]);
        else
            a[i] = QGenericArgument(type.name(), converted[i].constData());
    }
    const QMetaType ret = m.returnMetaType();
    QVariant retStorage;
    QVariant plainRet;
    QGenericReturnArgument retArg;
    if (ret.isValid() && ret.id() != QMetaType::Void) {
        r.returnsValue = true;
        if (ret.id() == QMetaType::QVariant) {
            retArg = QGenericReturnArgument("QVariant", &plainRet);
        } else {
            retStorage = QVariant(ret);
            retArg = QGenericReturnArgument(ret.name(), retStorage.data());
        }
    }
    const bool ok = m.invoke(target, Qt::DirectConnection, retArg, a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                             a[7], a[8], a[9]);
    if (!ok) {
        r.status = ClientCallResult::Status::InvokeFailed;
        r.error = QStringLiteral("could not invoke %1").arg(QString::fromLatin1(m.methodSignature()));
        return r;
    }
    r.status = ClientCallResult::Status::Ok;
    if (r.returnsValue) r.value = ret.id() == QMetaType::QVariant ? plainRet : retStorage;
    return r;
}

} // namespace

bool hasClientMethod(const QObject* target, const QString& method) {
    if (!target) return false;
    const QMetaObject* mo = target->metaObject();
    const QByteArray name = method.toUtf8();
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (reachable(m) && m.name() == name) return true;
    }
    return false;
}

ClientCallResult invokeClientMethod(QObject* target, const QString& method, const QVariantList& args) {
    ClientCallResult r;
    if (!target) {
        r.error = QStringLiteral("no client object for %1").arg(method);
        return r;
    }
    const QMetaObject* mo = target->metaObject();
    const QByteArray name = method.toUtf8();
    bool anyNamed = false;
    int variadic = -1;
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (!reachable(m) || m.name() != name) continue;
        anyNamed = true;
        if (variadic < 0 && m.parameterCount() == 1 && m.parameterMetaType(0).id() == QMetaType::QVariantList)
            variadic = i;
        if (m.parameterCount() != args.size()) continue;
        QList<QVariant> converted;
        if (fitArguments(m, args, &converted)) return invoke(target, m, converted);
    }
    if (variadic >= 0) return invoke(target, mo->method(variadic), QList<QVariant>{QVariant(args)});
    // A caller's language lets a call pass more or fewer arguments than the function names: the
    // missing ones are undefined, the extra ones are dropped. So does this, rather than refusing.
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (!reachable(m) || m.name() != name || m.parameterCount() == args.size()) continue;
        QVariantList fitted = args.mid(0, m.parameterCount());
        while (fitted.size() < m.parameterCount())
            fitted << QVariant();
        QList<QVariant> converted;
        if (fitArguments(m, fitted, &converted)) return invoke(target, m, converted);
    }
    if (!anyNamed) {
        r.status = ClientCallResult::Status::NoSuchMethod;
        r.error =
            QStringLiteral("method %1 not found on %2").arg(method, QString::fromLatin1(mo->className()));
    } else {
        r.status = ClientCallResult::Status::ArgumentsDoNotFit;
        r.error = QStringLiteral("no %1 of %2 takes these %3 argument(s)")
                      .arg(method, QString::fromLatin1(mo->className()))
                      .arg(args.size());
    }
    return r;
}

} // namespace rtmp
