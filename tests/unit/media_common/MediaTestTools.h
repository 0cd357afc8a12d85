#pragma once
// Test helpers for the media library: external tools (ffmpeg, espeak-ng, sox) run with a time bound,
// FLV tags read from their files, and picture and sound comparisons.

#include "media/FlvFile.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

namespace mediatest {

// The program's path, or empty when it is not installed.
QString findProgram(const QString& name);

struct RunResult {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
    bool ok() const { return finished && exitCode == 0; }
};
RunResult run(const QString& program, const QStringList& args, int timeoutMs = 60000);

// ffmpeg -hide_banner -loglevel error -y <args>
RunResult ffmpeg(const QStringList& args, int timeoutMs = 60000);

// All tags of an FLV file; empty with `error` set when it cannot be read.
std::vector<media::FlvFileTag> readFlvTags(const QString& path, QString* error = nullptr);
std::vector<media::FlvFileTag> tagsOfType(const std::vector<media::FlvFileTag>& tags, media::FlvTagType type);

// ffmpeg's own decoding of a file's video as BGRA frames of w x h (every frame, in display order).
std::vector<QByteArray> ffmpegBgraFrames(const QString& path, int w, int h);
// ffmpeg's own decoding of a file's audio as interleaved s16; rate/channels 0 keep the stream's.
std::vector<qint16> ffmpegS16(const QString& path, int rate = 0, int channels = 0,
                              const QStringList& decoderArgs = {});

std::vector<qint16> toSamples(const QByteArray& s16le);
QByteArray imageBytes(const QImage& image); // raw bytes of a 32-bit image, rows packed

// Peak signal-to-noise ratio of two equal-sized 8-bit buffers, in dB (infinity when identical).
double psnr(const QByteArray& a, const QByteArray& b);
// Signal-to-noise ratio of `test` against `ref` at the best lag within +-maxLag samples (per channel
// frame), over the overlap; `lag` gets the lag (positive: test is late).
double alignedSnr(const std::vector<qint16>& ref, const std::vector<qint16>& test, int channels, int maxLag,
                  int* lag = nullptr);
double energy(const qint16* s, qint64 n);
double energyDb(const std::vector<qint16>& s, qint64 from, qint64 to);
// Normalised cross-correlation of two equal-length stretches.
double correlation(const qint16* a, const qint16* b, qint64 n);

// Telephone-band view of a signal: a second-order high-pass at `cutoffHz` (removes what an echo
// canceller's DC filter takes, so that comparisons look at the speech itself).
std::vector<qint16> highPass(const std::vector<qint16>& s, int rate, double cutoffHz);

// Mono 16-bit WAV at 8 kHz of espeak-ng speaking `text`, resampled with sox; empty when missing.
std::vector<qint16> speech8k(const QString& dir, const QString& name, const QString& text,
                             const QString& voice);

} // namespace mediatest
