#include "rtmp/amf/ByteReader.h"

#include <QtEndian>
#include <cstring>

namespace rtmp {

bool ByteReader::take(qsizetype n, const char*& at) {
    if (failed_ || !canRead(n)) {
        if (!failed_) {
            failed_ = true;
            failPos_ = pos_;
        }
        at = nullptr;
        return false;
    }
    at = data_.data() + pos_;
    pos_ += n;
    return true;
}

quint8 ByteReader::u8() {
    const char* p;
    return take(1, p) ? quint8(*p) : 0;
}

quint16 ByteReader::u16() {
    const char* p;
    return take(2, p) ? qFromBigEndian<quint16>(p) : 0;
}

quint32 ByteReader::u24() {
    const char* p;
    if (!take(3, p)) return 0;
    const auto* b = reinterpret_cast<const uchar*>(p);
    return (quint32(b[0]) << 16) | (quint32(b[1]) << 8) | quint32(b[2]);
}

quint32 ByteReader::u32() {
    const char* p;
    return take(4, p) ? qFromBigEndian<quint32>(p) : 0;
}

quint32 ByteReader::u32le() {
    const char* p;
    return take(4, p) ? qFromLittleEndian<quint32>(p) : 0;
}

qint16 ByteReader::s16() {
    return qint16(u16());
}

qint32 ByteReader::s32() {
    return qint32(u32());
}

double ByteReader::f64() {
    const char* p;
    if (!take(8, p)) return 0;
    const quint64 bits = qFromBigEndian<quint64>(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QByteArrayView ByteReader::bytes(qsizetype n) {
    const char* p;
    if (!take(n, p)) return {};
    return QByteArrayView(p, n);
}

bool ByteReader::skip(qsizetype n) {
    const char* p;
    return take(n, p);
}

bool ByteReader::peekU8(quint8& out) const {
    if (failed_ || atEnd()) {
        out = 0;
        return false;
    }
    out = quint8(data_[pos_]);
    return true;
}

} // namespace rtmp
