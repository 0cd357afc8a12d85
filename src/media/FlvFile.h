#pragma once
// FLV files: a reader for saved or looped streams and a writer for saving them. The reader takes
// hostile bytes: every length is checked against a cap before use and memory grows only with the bytes
// that really arrive, never with what a header claims.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

class QIODevice;

namespace media {

enum class FlvTagType : quint8 { Audio = 8, Video = 9, Script = 18 };

struct FlvFileHeader {
    quint8 version = 1;
    bool hasAudio = false;
    bool hasVideo = false;
    quint32 dataOffset = 9;
};

struct FlvFileTag {
    quint8 type = 0;       // 8 audio, 9 video, 18 script data; other values are passed on as found
    bool filtered = false; // the filter (encryption) bit; such bodies are not plain codec data
    quint32 timestampMs = 0;
    quint32 streamId = 0;
    QByteArray body;
    qint64 fileOffset = 0; // where the tag header starts
};

class FlvReader {
public:
    enum class Status { Ok, End, Error };

    // The format's own limit: the data size field has 24 bits.
    static constexpr quint32 kMaxTagDataSize = 0xffffff;
    static constexpr quint32 kMaxDataOffset = 64 * 1024;

    // Reads from `device` (not owned), which must be open for reading.
    explicit FlvReader(QIODevice* device, quint32 maxTagDataSize = kMaxTagDataSize);

    // Reads the file header and the first previous-tag size.
    bool readHeader();
    const FlvFileHeader& header() const { return header_; }

    // The next tag; End at a clean end of file (also after a missing final previous-tag size), Error
    // with errorString() for a truncated or impossible tag. Call readHeader() first.
    Status readTag(FlvFileTag* tag);

    // Back to the first tag; only for random-access devices.
    bool rewind();

    QString errorString() const { return error_; }
    // Previous-tag sizes that did not match the tag before them: counted, not fatal.
    int previousTagSizeMismatches() const { return mismatches_; }

private:
    bool readExactly(qint64 n, QByteArray* out);
    Status fail(const QString& message);

    QIODevice* device_;
    quint32 maxTagDataSize_;
    FlvFileHeader header_;
    qint64 tagsStart_ = -1; // where the first tag header starts
    qint64 offset_ = 0;
    bool failed_ = false;
    int mismatches_ = 0;
    QString error_;
};

class FlvWriter {
public:
    // Writes to `device` (not owned), which must be open for writing.
    explicit FlvWriter(QIODevice* device);

    bool writeHeader(bool hasAudio, bool hasVideo);
    // False when the body is longer than a tag can carry or the device refused the bytes.
    bool writeTag(FlvTagType type, quint32 timestampMs, QByteArrayView body);
    bool writeAudio(quint32 timestampMs, QByteArrayView body) {
        return writeTag(FlvTagType::Audio, timestampMs, body);
    }
    bool writeVideo(quint32 timestampMs, QByteArrayView body) {
        return writeTag(FlvTagType::Video, timestampMs, body);
    }

private:
    QIODevice* device_;
};

} // namespace media
