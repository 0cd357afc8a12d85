#pragma once
// The text form of any value, as messages and log lines show it: texts unchanged, numbers in their
// shortest form, flags "true"/"false", none "null", lists joined by ",", maps "[object Object]" and
// objects "[object ClassName]".

#include <QString>
#include <QVariant>

class TextForm {
public:
    TextForm() = delete;

    static QString of(const QVariant& value);
    // A number in plain decimal ("100000", "0.25") between 1e-7 and 1e21, in exponent form ("1e+21",
    // "1.5e-7") outside; the fewest digits that read back as the same number.
    static QString ofNumber(double d);
    // None: no value at all, a null pointer, or an object pointer that is null.
    static bool isNone(const QVariant& value);
    // The class's short name (without namespaces) in square brackets after the word class:
    // "[class AbstractPresentationModel]".
    static QString ofClass(const QMetaObject& klass);
};
