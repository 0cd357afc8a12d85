#pragma once
// Bounds-checked read cursor over bytes that came from outside. Every read checks the bytes left
// first; a read that does not fit returns zero / an empty view, does not move, and sets the sticky
// failed() flag, so a parser can read a whole header and check once. Nothing here allocates.

#include <QByteArrayView>
#include <QtGlobal>

namespace rtmp {

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(QByteArrayView data) : data_(data) {}

    qsizetype size() const { return data_.size(); }
    qsizetype position() const { return pos_; }
    qsizetype remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }
    bool canRead(qsizetype n) const { return n >= 0 && n <= remaining(); }

    // True once any read or skip did not fit; stays set. failPosition() is where the first one was.
    bool failed() const { return failed_; }
    qsizetype failPosition() const { return failPos_; }

    quint8 u8();
    quint16 u16();   // big-endian
    quint32 u24();   // big-endian
    quint32 u32();   // big-endian
    quint32 u32le(); // little-endian (chunk message stream id)
    qint16 s16();    // big-endian
    qint32 s32();    // big-endian
    double f64();    // IEEE 754, big-endian

    // The next n bytes as a view into the input (no copy); empty and failed() when n > remaining().
    QByteArrayView bytes(qsizetype n);
    bool skip(qsizetype n);

    // Looks without moving; 0 and false at the end (does not set failed()).
    bool peekU8(quint8& out) const;

    // The unread rest, and the whole input.
    QByteArrayView rest() const { return data_.sliced(pos_); }
    QByteArrayView data() const { return data_; }

private:
    bool take(qsizetype n, const char*& at);

    QByteArrayView data_;
    qsizetype pos_ = 0;
    qsizetype failPos_ = -1;
    bool failed_ = false;
};

} // namespace rtmp
