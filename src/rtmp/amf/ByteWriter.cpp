#include "rtmp/amf/ByteWriter.h"

#include <QtEndian>
#include <cstring>

namespace rtmp {

void ByteWriter::u16(quint16 v) {
    char b[2];
    qToBigEndian(v, b);
    buf_.append(b, 2);
}

void ByteWriter::u24(quint32 v) {
    const char b[3] = {char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    buf_.append(b, 3);
}

void ByteWriter::u32(quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    buf_.append(b, 4);
}

void ByteWriter::u32le(quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    buf_.append(b, 4);
}

void ByteWriter::f64(double v) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    char b[8];
    qToBigEndian(bits, b);
    buf_.append(b, 8);
}

void ByteWriter::patchU32(qsizetype at, quint32 v) {
    Q_ASSERT(at >= 0 && at + 4 <= buf_.size());
    if (at < 0 || at + 4 > buf_.size()) return;
    qToBigEndian(v, buf_.data() + at);
}

void ByteWriter::patchU24(qsizetype at, quint32 v) {
    Q_ASSERT(at >= 0 && at + 3 <= buf_.size());
    if (at < 0 || at + 3 > buf_.size()) return;
    char* p = buf_.data() + at;
    p[0] = char((v >> 16) & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
    p[2] = char(v & 0xFF);
}

} // namespace rtmp
