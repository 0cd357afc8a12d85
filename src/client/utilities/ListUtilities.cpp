#include "utilities/ListUtilities.h"

#include <QAbstractItemModel>
#include <QMetaMethod>
#include <QPointer>
#include <QSequentialIterable>

namespace {

bool hasInvokable(const QObject* source, const char* signature) {
    if (!source) return false;
    const int i = source->metaObject()->indexOfMethod(signature);
    if (i < 0) return false;
    const QMetaMethod m = source->metaObject()->method(i);
    return m.access() == QMetaMethod::Public && m.returnType() == QMetaType::QVariant;
}

QVariant invokeAt(QObject* source, const char* name, int index) {
    QVariant result;
    QMetaObject::invokeMethod(source, name, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result),
                              Q_ARG(int, index));
    return result;
}

QVariantList asList(const QVariant& source) {
    if (source.metaType().id() == QMetaType::QVariantList) return source.toList();
    if (source.metaType().id() == QMetaType::QStringList) {
        QVariantList out;
        for (const QString& s : source.toStringList())
            out << s;
        return out;
    }
    QVariantList out;
    if (source.canConvert<QVariantList>()) {
        const QSequentialIterable it = source.value<QSequentialIterable>();
        for (const QVariant& v : it)
            out << v;
    }
    return out;
}

} // namespace

bool ListUtilities::hasPositionalGet(const QObject* source) {
    return hasInvokable(source, "getItemAt(int)");
}

bool ListUtilities::hasPositionalRemove(const QObject* source) {
    return hasInvokable(source, "removeItemAt(int)");
}

ListUtilities::Retrieval ListUtilities::getItemRetrievalFunction(const QVariant& source) {
    if (source.canConvert<QObject*>()) {
        if (QObject* object = source.value<QObject*>()) return getItemRetrievalFunction(object);
    }
    return getIndexedRetrievalFunction(asList(source));
}

ListUtilities::Retrieval ListUtilities::getItemRetrievalFunction(QObject* source) {
    if (hasPositionalGet(source)) return getIListRetrievalFunction(source);
    if (auto* model = qobject_cast<QAbstractItemModel*>(source)) {
        QPointer<QAbstractItemModel> guard(model);
        return [guard](int index) -> QVariant {
            if (!guard || index < 0 || index >= guard->rowCount()) return {};
            return guard->index(index, 0).data(Qt::DisplayRole);
        };
    }
    return [](int) { return QVariant(); };
}

ListUtilities::Removal ListUtilities::getItemRemovalFunction(QObject* source) {
    if (hasPositionalRemove(source)) return getIListRemovalFunction(source);
    if (auto* model = qobject_cast<QAbstractItemModel*>(source)) {
        QPointer<QAbstractItemModel> guard(model);
        return [guard](int index) -> QVariant {
            if (!guard || index < 0 || index >= guard->rowCount()) return {};
            const QVariant item = guard->index(index, 0).data(Qt::DisplayRole);
            guard->removeRows(index, 1);
            return item;
        };
    }
    return [](int) { return QVariant(); };
}

ListUtilities::Removal ListUtilities::getItemRemovalFunction(QVariantList& source) {
    return getIndexedRemovalFunction(source);
}

ListUtilities::Retrieval ListUtilities::getIListRetrievalFunction(QObject* list) {
    QPointer<QObject> guard(list);
    return [guard](int index) -> QVariant {
        if (!guard) return {};
        return invokeAt(guard, "getItemAt", index);
    };
}

ListUtilities::Retrieval ListUtilities::getIndexedRetrievalFunction(const QVariantList& source) {
    return [source](int index) -> QVariant {
        if (index < 0 || index >= source.size()) return {};
        return source.at(index);
    };
}

ListUtilities::Removal ListUtilities::getIListRemovalFunction(QObject* list) {
    QPointer<QObject> guard(list);
    return [guard](int index) -> QVariant {
        if (!guard) return {};
        return invokeAt(guard, "removeItemAt", index);
    };
}

ListUtilities::Removal ListUtilities::getIndexedRemovalFunction(QVariantList& array) {
    QVariantList* target = &array;
    return [target](int index) -> QVariant {
        if (index < 0 || index >= target->size()) return QVariantList();
        return QVariantList{target->takeAt(index)};
    };
}
