#include "WavFile.h"

#include <QtEndian>
#include <cstring>

namespace media {

WavWriter::~WavWriter() {
    close();
}

bool WavWriter::open(const QString& path, int sampleRate, int channels) {
    close();
    if (sampleRate <= 0 || channels <= 0 || channels > 8) {
        error_ = QStringLiteral("bad WAV format %1 Hz, %2 channels").arg(sampleRate).arg(channels);
        return false;
    }
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = file_.errorString();
        return false;
    }
    rate_ = sampleRate;
    channels_ = channels;
    frames_ = 0;
    return writeHeader();
}

bool WavWriter::writeHeader() {
    const qint64 dataBytes = frames_ * channels_ * 2;
    // The RIFF sizes are 32-bit; a longer recording keeps the largest size it can state.
    const auto dataSize = quint32(std::min<qint64>(dataBytes, 0xffffffffll - 36));
    char h[44];
    std::memcpy(h, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataSize, h + 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(quint16(channels_), h + 22);
    qToLittleEndian<quint32>(quint32(rate_), h + 24);
    qToLittleEndian<quint32>(quint32(rate_ * channels_ * 2), h + 28);
    qToLittleEndian<quint16>(quint16(channels_ * 2), h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    std::memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(dataSize, h + 40);
    if (file_.write(h, sizeof h) != qint64(sizeof h)) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}

bool WavWriter::write(const qint16* samples, qint64 frames) {
    if (!file_.isOpen() || frames <= 0) return frames == 0;
    const qint64 count = frames * channels_;
    bool ok = true;
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        ok = file_.write(reinterpret_cast<const char*>(samples), count * 2) == count * 2;
    } else {
        std::vector<qint16> le(static_cast<size_t>(count));
        for (qint64 i = 0; i < count; ++i)
            le[size_t(i)] = qToLittleEndian(samples[i]);
        ok = file_.write(reinterpret_cast<const char*>(le.data()), count * 2) == count * 2;
    }
    if (!ok) {
        error_ = file_.errorString();
        return false;
    }
    frames_ += frames;
    return true;
}

bool WavWriter::close() {
    if (!file_.isOpen()) return true;
    bool ok = file_.seek(0) && writeHeader();
    file_.close();
    return ok;
}

bool WavReader::load(const QString& path, WavData* out, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    if (f.size() > kMaxFileSize) {
        if (error) *error = QStringLiteral("WAV file too large");
        return false;
    }
    return parse(f.readAll(), out, error);
}

bool WavReader::parse(const QByteArray& bytes, WavData* out, QString* error) {
    auto fail = [error](const char* why) {
        if (error) *error = QString::fromLatin1(why);
        return false;
    };
    const char* p = bytes.constData();
    const qint64 size = bytes.size();
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");
    qint64 pos = 12;
    bool haveFmt = false;
    int channels = 0, rate = 0;
    while (pos + 8 <= size) {
        const quint32 chunkSize = qFromLittleEndian<quint32>(p + pos + 4);
        const qint64 body = pos + 8;
        const qint64 available = size - body;
        if (std::memcmp(p + pos, "fmt ", 4) == 0) {
            if (chunkSize < 16 || qint64(chunkSize) > available) return fail("WAV format chunk truncated");
            const quint16 tag = qFromLittleEndian<quint16>(p + body);
            channels = qFromLittleEndian<quint16>(p + body + 2);
            rate = int(qFromLittleEndian<quint32>(p + body + 4));
            const quint16 bits = qFromLittleEndian<quint16>(p + body + 14);
            bool pcm = tag == 1;
            if (tag == 0xfffe) { // extensible: the sub-format GUID starts with the format tag
                if (chunkSize < 40) return fail("WAV extensible format chunk truncated");
                pcm = qFromLittleEndian<quint16>(p + body + 24) == 1;
            }
            if (!pcm || bits != 16) return fail("WAV is not 16-bit PCM");
            if (channels < 1 || channels > 8 || rate < 1 || rate > 384000)
                return fail("WAV format out of range");
            haveFmt = true;
        } else if (std::memcmp(p + pos, "data", 4) == 0) {
            if (!haveFmt) return fail("WAV data before its format");
            // Streams written live often leave the size unset: take what is there.
            const qint64 len = std::min<qint64>(chunkSize, available);
            const qint64 frameBytes = qint64(channels) * 2;
            const qint64 frames = len / frameBytes;
            out->sampleRate = rate;
            out->channels = channels;
            out->samples.resize(size_t(frames * channels));
            for (qint64 i = 0; i < frames * channels; ++i)
                out->samples[size_t(i)] = qFromLittleEndian<qint16>(p + body + 2 * i);
            return true;
        }
        // Chunks are padded to even sizes.
        pos = body + qint64(chunkSize) + (chunkSize & 1);
    }
    return fail("WAV has no data chunk");
}

} // namespace media
