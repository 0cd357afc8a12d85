#pragma once
// Growing big-endian byte writer (the write side of ByteReader).

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <utility>

namespace rtmp {

class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(qsizetype reserve) { buf_.reserve(reserve); }

    void u8(quint8 v) { buf_.append(char(v)); }
    void u16(quint16 v);
    void u24(quint32 v); // low 24 bits
    void u32(quint32 v);
    void u32le(quint32 v);
    void s16(qint16 v) { u16(quint16(v)); }
    void s32(qint32 v) { u32(quint32(v)); }
    void f64(double v);
    void bytes(QByteArrayView data) { buf_.append(data.data(), data.size()); }

    // Overwrites already written bytes (lengths known only after the body was written).
    void patchU32(qsizetype at, quint32 v);
    void patchU24(qsizetype at, quint32 v);

    qsizetype size() const { return buf_.size(); }
    const QByteArray& data() const { return buf_; }
    QByteArray take() { return std::exchange(buf_, QByteArray()); }
    void clear() { buf_.clear(); }
    // Drops everything after `size` bytes (undoes a partly written value).
    void truncate(qsizetype size) { buf_.truncate(size); }

private:
    QByteArray buf_;
};

} // namespace rtmp
