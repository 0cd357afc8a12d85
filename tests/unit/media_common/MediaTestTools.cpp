#include "MediaTestTools.h"

#include "media/WavFile.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <cmath>
#include <limits>

namespace mediatest {

QString findProgram(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

RunResult run(const QString& program, const QStringList& args, int timeoutMs) {
    RunResult r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) return r;
    p.closeWriteChannel();
    r.finished = p.waitForFinished(timeoutMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

RunResult ffmpeg(const QStringList& args, int timeoutMs) {
    return run(QStringLiteral("ffmpeg"),
               QStringList{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"} + args, timeoutMs);
}

std::vector<media::FlvFileTag> readFlvTags(const QString& path, QString* error) {
    std::vector<media::FlvFileTag> tags;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return tags;
    }
    media::FlvReader reader(&f);
    if (!reader.readHeader()) {
        if (error) *error = reader.errorString();
        return tags;
    }
    media::FlvFileTag tag;
    for (;;) {
        const auto st = reader.readTag(&tag);
        if (st == media::FlvReader::Status::End) break;
        if (st == media::FlvReader::Status::Error) {
            if (error) *error = reader.errorString();
            tags.clear();
            return tags;
        }
        tags.push_back(tag);
    }
    return tags;
}

std::vector<media::FlvFileTag> tagsOfType(const std::vector<media::FlvFileTag>& tags,
                                          media::FlvTagType type) {
    std::vector<media::FlvFileTag> out;
    for (const auto& t : tags)
        if (t.type == quint8(type)) out.push_back(t);
    return out;
}

std::vector<QByteArray> ffmpegBgraFrames(const QString& path, int w, int h) {
    std::vector<QByteArray> frames;
    const RunResult r =
        ffmpeg({"-i", path, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
    if (!r.ok()) return frames;
    const qsizetype frameBytes = qsizetype(w) * h * 4;
    for (qsizetype pos = 0; pos + frameBytes <= r.out.size(); pos += frameBytes)
        frames.push_back(r.out.mid(pos, frameBytes));
    return frames;
}

std::vector<qint16> toSamples(const QByteArray& s16le) {
    std::vector<qint16> s(size_t(s16le.size() / 2));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = qFromLittleEndian<qint16>(s16le.constData() + 2 * i);
    return s;
}

std::vector<qint16> ffmpegS16(const QString& path, int rate, int channels, const QStringList& decoderArgs) {
    QStringList args = decoderArgs;
    args << "-i" << path;
    if (rate > 0) args << "-ar" << QString::number(rate);
    if (channels > 0) args << "-ac" << QString::number(channels);
    args << "-f"
         << "s16le"
         << "-";
    const RunResult r = ffmpeg(args);
    if (!r.ok()) return {};
    return toSamples(r.out);
}

QByteArray imageBytes(const QImage& image) {
    QByteArray out;
    out.reserve(qsizetype(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y)
        out.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    return out;
}

double psnr(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size() || a.isEmpty()) return 0;
    double se = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const double d = double(quint8(a[i])) - double(quint8(b[i]));
        se += d * d;
    }
    if (se == 0) return std::numeric_limits<double>::infinity();
    const double mse = se / double(a.size());
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

double alignedSnr(const std::vector<qint16>& ref, const std::vector<qint16>& test, int channels, int maxLag,
                  int* lagOut) {
    const qint64 refFrames = qint64(ref.size()) / channels;
    const qint64 testFrames = qint64(test.size()) / channels;
    if (refFrames == 0 || testFrames == 0) return -std::numeric_limits<double>::infinity();
    // The lag from a window in the middle, then the error over the whole overlap.
    const qint64 win = std::min<qint64>(4096, std::max<qint64>(refFrames / 2, 1));
    const qint64 start = std::max<qint64>(0, refFrames / 2 - win / 2);
    int bestLag = 0;
    double bestErr = std::numeric_limits<double>::infinity();
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double err = 0;
        qint64 n = 0;
        for (qint64 i = start; i < start + win; ++i) {
            const qint64 j = i + lag;
            if (j < 0 || j >= testFrames) continue;
            for (int c = 0; c < channels; ++c) {
                const double d = double(ref[size_t(i * channels + c)]) - test[size_t(j * channels + c)];
                err += d * d;
            }
            ++n;
        }
        if (n < win / 2) continue;
        err /= double(n);
        if (err < bestErr) {
            bestErr = err;
            bestLag = lag;
        }
    }
    if (lagOut) *lagOut = bestLag;
    double sig = 0, err = 0;
    for (qint64 i = 0; i < refFrames; ++i) {
        const qint64 j = i + bestLag;
        if (j < 0 || j >= testFrames) continue;
        for (int c = 0; c < channels; ++c) {
            const double r = ref[size_t(i * channels + c)];
            const double d = r - test[size_t(j * channels + c)];
            sig += r * r;
            err += d * d;
        }
    }
    if (err == 0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(sig / err);
}

double energy(const qint16* s, qint64 n) {
    double e = 0;
    for (qint64 i = 0; i < n; ++i)
        e += double(s[i]) * s[i];
    return e;
}

double energyDb(const std::vector<qint16>& s, qint64 from, qint64 to) {
    from = std::clamp<qint64>(from, 0, qint64(s.size()));
    to = std::clamp<qint64>(to, from, qint64(s.size()));
    const double e = energy(s.data() + from, to - from);
    return 10.0 * std::log10(std::max(e, 1.0));
}

double correlation(const qint16* a, const qint16* b, qint64 n) {
    double ab = 0, aa = 0, bb = 0;
    for (qint64 i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    if (aa == 0 || bb == 0) return 0;
    return ab / std::sqrt(aa * bb);
}

std::vector<qint16> highPass(const std::vector<qint16>& s, int rate, double cutoffHz) {
    // Butterworth biquad (bilinear transform).
    const double w0 = 2 * M_PI * cutoffHz / rate;
    const double cw = std::cos(w0), alpha = std::sin(w0) / std::sqrt(2.0);
    const double a0 = 1 + alpha;
    const double b0 = (1 + cw) / 2 / a0, b1 = -(1 + cw) / a0, b2 = (1 + cw) / 2 / a0;
    const double a1 = -2 * cw / a0, a2 = (1 - alpha) / a0;
    std::vector<qint16> out(s.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double x = s[i];
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = qint16(std::clamp(std::lround(y), -32768l, 32767l));
    }
    return out;
}

std::vector<qint16> speech8k(const QString& dir, const QString& name, const QString& text,
                             const QString& voice) {
    const QString raw = dir + "/" + name + "-espeak.wav";
    const QString out = dir + "/" + name + ".wav";
    if (!run("espeak-ng", {"-v", voice, "-s", "150", "-w", raw, text}).ok()) return {};
    if (!run("sox", {raw, "-r", "8000", "-c", "1", "-b", "16", out}).ok()) return {};
    media::WavData wav;
    if (!media::WavReader::load(out, &wav) || wav.sampleRate != 8000 || wav.channels != 1) return {};
    return wav.samples;
}

} // namespace mediatest
