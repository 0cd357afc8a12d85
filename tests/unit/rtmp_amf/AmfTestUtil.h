#pragma once
// Small helpers shared by the AMF tests: byte vectors written as hex, readable failure output.

#include "rtmp/amf/AmfValue.h"

#include <QByteArray>
#include <QtTest>

namespace rtmp {
// QCOMPARE prints AmfValues with their JSON-like text.
inline char* toString(const AmfValue& value) {
    return qstrdup(value.toDebugString().toUtf8().constData());
}
} // namespace rtmp

// "02 00 03 61 62 63" -> bytes; spaces are ignored.
inline QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// "0x41 0x42" style output for comparisons of encoded bytes.
inline QByteArray hexOf(const QByteArray& bytes) {
    return bytes.toHex(' ');
}

// UTF-8 bytes of a string, for building vectors.
inline QByteArray utf8(const char* text) {
    return QByteArray(text);
}
