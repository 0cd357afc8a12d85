#pragma once
// 16-bit PCM WAV files: the audio player's file sink and the microphone's file source. The reader
// checks every chunk length against the file and takes only plain or extensible 16-bit PCM.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace media {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const QString& path, int sampleRate, int channels);
    // Interleaved samples; `frames` per channel.
    bool write(const qint16* samples, qint64 frames);
    // Writes the final sizes into the header and closes; also done by the destructor.
    bool close();
    bool isOpen() const { return file_.isOpen(); }
    qint64 framesWritten() const { return frames_; }
    QString errorString() const { return error_; }

private:
    bool writeHeader();
    QFile file_;
    int rate_ = 0;
    int channels_ = 0;
    qint64 frames_ = 0;
    QString error_;
};

struct WavData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<qint16> samples; // interleaved
    qint64 frames() const { return channels > 0 ? qint64(samples.size()) / channels : 0; }
};

class WavReader {
public:
    // Parses a whole WAV image; false with `error` set for anything but sound 16-bit PCM.
    static bool parse(const QByteArray& bytes, WavData* out, QString* error = nullptr);
    static bool load(const QString& path, WavData* out, QString* error = nullptr);
    // Files over this size are refused rather than read.
    static constexpr qint64 kMaxFileSize = 256ll * 1024 * 1024;
};

} // namespace media
