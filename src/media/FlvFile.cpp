#include "FlvFile.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>

namespace media {

namespace {
constexpr int kTagHeaderSize = 11;
constexpr qint64 kReadChunk = 64 * 1024;

quint32 be24(const char* p) {
    return (quint32(quint8(p[0])) << 16) | (quint32(quint8(p[1])) << 8) | quint8(p[2]);
}
quint32 be32(const char* p) {
    return qFromBigEndian<quint32>(p);
}
} // namespace

FlvReader::FlvReader(QIODevice* device, quint32 maxTagDataSize)
    : device_(device), maxTagDataSize_(std::min(maxTagDataSize, kMaxTagDataSize)) {
    if (device_ && !device_->isSequential()) offset_ = device_->pos();
}

bool FlvReader::readExactly(qint64 n, QByteArray* out) {
    out->clear();
    // Grows with what arrives, so a huge size in a short file costs nothing.
    while (out->size() < n) {
        const qint64 want = std::min(kReadChunk, n - out->size());
        const QByteArray chunk = device_->read(want);
        if (chunk.isEmpty()) break;
        out->append(chunk);
    }
    offset_ += out->size();
    return out->size() == n;
}

FlvReader::Status FlvReader::fail(const QString& message) {
    failed_ = true;
    error_ = message;
    return Status::Error;
}

bool FlvReader::readHeader() {
    if (!device_ || !device_->isReadable()) {
        fail(QStringLiteral("FLV source is not readable"));
        return false;
    }
    QByteArray bytes;
    if (!readExactly(9, &bytes)) {
        fail(QStringLiteral("FLV header truncated"));
        return false;
    }
    if (!bytes.startsWith("FLV")) {
        fail(QStringLiteral("not an FLV file (signature missing)"));
        return false;
    }
    header_.version = quint8(bytes[3]);
    header_.hasAudio = (quint8(bytes[4]) & 0x04) != 0;
    header_.hasVideo = (quint8(bytes[4]) & 0x01) != 0;
    header_.dataOffset = be32(bytes.constData() + 5);
    if (header_.dataOffset < 9 || header_.dataOffset > kMaxDataOffset) {
        fail(QStringLiteral("FLV header gives an impossible data offset %1").arg(header_.dataOffset));
        return false;
    }
    if (header_.dataOffset > 9 && !readExactly(header_.dataOffset - 9, &bytes)) {
        fail(QStringLiteral("FLV header truncated"));
        return false;
    }
    if (!readExactly(4, &bytes)) {
        fail(QStringLiteral("FLV file ends before its first tag size"));
        return false;
    }
    if (be32(bytes.constData()) != 0) ++mismatches_;
    tagsStart_ = offset_;
    failed_ = false;
    error_.clear();
    return true;
}

FlvReader::Status FlvReader::readTag(FlvFileTag* tag) {
    if (failed_) return Status::Error;
    if (tagsStart_ < 0) return fail(QStringLiteral("FLV header not read"));
    QByteArray head;
    const qint64 start = offset_;
    if (!readExactly(kTagHeaderSize, &head)) {
        if (head.isEmpty()) return Status::End;
        return fail(QStringLiteral("FLV tag header truncated at offset %1").arg(start));
    }
    const char* h = head.constData();
    const quint32 dataSize = be24(h + 1);
    if (dataSize > maxTagDataSize_)
        return fail(QStringLiteral("FLV tag at offset %1 claims %2 bytes, over the cap of %3")
                        .arg(start)
                        .arg(dataSize)
                        .arg(maxTagDataSize_));
    FlvFileTag t;
    t.type = quint8(h[0]) & 0x1f;
    t.filtered = (quint8(h[0]) & 0x20) != 0;
    // The low 24 bits first, then the extension byte as the high 8 bits.
    t.timestampMs = be24(h + 4) | (quint32(quint8(h[7])) << 24);
    t.streamId = be24(h + 8);
    t.fileOffset = start;
    if (!readExactly(dataSize, &t.body))
        return fail(QStringLiteral("FLV tag at offset %1 truncated (%2 of %3 bytes)")
                        .arg(start)
                        .arg(t.body.size())
                        .arg(dataSize));
    QByteArray prev;
    if (readExactly(4, &prev)) {
        if (be32(prev.constData()) != kTagHeaderSize + dataSize) ++mismatches_;
    } else if (!prev.isEmpty()) {
        return fail(
            QStringLiteral("FLV previous-tag size truncated at offset %1").arg(offset_ - prev.size()));
    }
    // A missing final previous-tag size is a common writer shortcut: the tag itself is whole.
    *tag = std::move(t);
    return Status::Ok;
}

bool FlvReader::rewind() {
    if (tagsStart_ < 0 || !device_ || device_->isSequential()) return false;
    if (!device_->seek(tagsStart_)) return false;
    offset_ = tagsStart_;
    failed_ = false;
    error_.clear();
    return true;
}

FlvWriter::FlvWriter(QIODevice* device) : device_(device) {}

bool FlvWriter::writeHeader(bool hasAudio, bool hasVideo) {
    char h[13] = {'F', 'L', 'V', 1, 0, 0, 0, 0, 9, 0, 0, 0, 0};
    h[4] = char((hasAudio ? 0x04 : 0) | (hasVideo ? 0x01 : 0));
    return device_ && device_->write(h, sizeof h) == qint64(sizeof h);
}

bool FlvWriter::writeTag(FlvTagType type, quint32 timestampMs, QByteArrayView body) {
    if (!device_ || body.size() > qsizetype(FlvReader::kMaxTagDataSize)) return false;
    const auto size = quint32(body.size());
    char h[kTagHeaderSize];
    h[0] = char(type);
    h[1] = char(size >> 16);
    h[2] = char(size >> 8);
    h[3] = char(size);
    h[4] = char(timestampMs >> 16);
    h[5] = char(timestampMs >> 8);
    h[6] = char(timestampMs);
    h[7] = char(timestampMs >> 24);
    h[8] = h[9] = h[10] = 0;
    char prev[4];
    qToBigEndian<quint32>(kTagHeaderSize + size, prev);
    return device_->write(h, sizeof h) == qint64(sizeof h) &&
           device_->write(body.data(), body.size()) == body.size() &&
           device_->write(prev, sizeof prev) == qint64(sizeof prev);
}

} // namespace media
