#pragma once
// Index-based accessors over the list-like sources of this client, each as a callable that takes an
// index counted from 0.
//
// Sources and their forms (the choice is the same for retrieval and removal, first match wins):
//  1. a list collection: a QObject with the invokable members getItemAt(int) (retrieval) and
//     removeItemAt(int) (removal), such as ChatMessageList;
//  2. any other item model (QAbstractItemModel): rows of column 0, their Qt::DisplayRole data for
//     retrieval, removeRows for removal;
//  3. an indexable list (QVariantList, QStringList or any other sequential container in a QVariant).
// XML sources have no place in this client (nothing it reads is XML), so no XML form exists.
//
// Retrieval yields an invalid QVariant for an index out of range; removal of an index out of range
// changes nothing and yields an invalid QVariant (an empty list for the indexed form).

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <functional>

class ListUtilities {
public:
    using Retrieval = std::function<QVariant(int index)>;
    using Removal = std::function<QVariant(int index)>;

    ListUtilities() = delete;

    // Retrieval over any source above. A list in a QVariant is read as it is now (a copy).
    static Retrieval getItemRetrievalFunction(const QVariant& source);
    static Retrieval getItemRetrievalFunction(QObject* source);
    // Removal from a list collection or an item model.
    static Removal getItemRemovalFunction(QObject* source);
    // Removal from an array the caller keeps (it must outlive the callable).
    static Removal getItemRemovalFunction(QVariantList& source);

    // List collection: the item at the index (the object, as a QObject*).
    static Retrieval getIListRetrievalFunction(QObject* list);
    // Indexable list: the element at the index.
    static Retrieval getIndexedRetrievalFunction(const QVariantList& source);
    // List collection: removes the item at the index and yields it.
    static Removal getIListRemovalFunction(QObject* list);
    // Array: cuts one element out at the index and yields a list holding it.
    static Removal getIndexedRemovalFunction(QVariantList& array);

    // Whether `source` is a list collection for retrieval (getItemAt) or for removal (removeItemAt).
    static bool hasPositionalGet(const QObject* source);
    static bool hasPositionalRemove(const QObject* source);
};
