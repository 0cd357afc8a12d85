#pragma once
// An abstract base created as itself ("[class Name] cannot be directly instantiated."), or an operation
// that a derived class has to provide ("<subject> must be overridden").

#include "utilities/exceptions/Exception.h"

struct QMetaObject;

class InstantiatedAbstractException : public Exception {
public:
    explicit InstantiatedAbstractException(const QMetaObject& klass, int id = 0);
    explicit InstantiatedAbstractException(const QVariant& subject, int id = 0);
};
