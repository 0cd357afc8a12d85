#pragma once
// Hand-built chunk-stream bytes for the wire tests, written from the format rules (not from ChunkWriter)
// so the reader is checked against an independent picture of the wire.

#include <QByteArray>
#include <QtGlobal>

namespace chunkbytes {

inline QByteArray basic(int fmt, quint32 csid) {
    QByteArray b;
    const char f = char(fmt << 6);
    if (csid < 64) {
        b.append(char(f | char(csid)));
    } else if (csid < 320) {
        b.append(f);
        b.append(char(csid - 64));
    } else {
        b.append(char(f | 1));
        b.append(char((csid - 64) & 0xFF));
        b.append(char((csid - 64) >> 8));
    }
    return b;
}

inline QByteArray be24(quint32 v) {
    const char b[] = {char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 3);
}
inline QByteArray be32(quint32 v) {
    const char b[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}
inline QByteArray le32(quint32 v) {
    const char b[] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

// Timestamp field: the value, or 0xFFFFFF when it needs the extended field.
inline QByteArray tsField(quint32 v) {
    return be24(v >= 0xFFFFFF ? 0xFFFFFF : v);
}
inline QByteArray ext(quint32 v) {
    return v >= 0xFFFFFF ? be32(v) : QByteArray();
}

inline QByteArray fmt0(quint32 csid, quint32 ts, quint32 length, quint8 type, quint32 msid) {
    return basic(0, csid) + tsField(ts) + be24(length) + QByteArray(1, char(type)) + le32(msid) + ext(ts);
}
inline QByteArray fmt1(quint32 csid, quint32 delta, quint32 length, quint8 type) {
    return basic(1, csid) + tsField(delta) + be24(length) + QByteArray(1, char(type)) + ext(delta);
}
inline QByteArray fmt2(quint32 csid, quint32 delta) {
    return basic(2, csid) + tsField(delta) + ext(delta);
}
// fmt 3; `extended` is the repeated 4-byte field when the stream's last header was extended.
inline QByteArray fmt3(quint32 csid, quint32 extended = 0) {
    return basic(3, csid) + (extended ? be32(extended) : QByteArray());
}

inline QByteArray pattern(int n, char seed) {
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

// A Set Chunk Size message on csid 2.
inline QByteArray setChunkSize(quint32 size) {
    return fmt0(2, 0, 4, 1, 0) + be32(size);
}

} // namespace chunkbytes
