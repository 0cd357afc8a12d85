#include "audio_match.h"

#include "interop_process.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <csignal>

namespace e2e {

TimedPcmCapture::TimedPcmCapture(QString name, int rate, const QElapsedTimer& clock)
    : name_(std::move(name)), rate_(rate), clock_(clock) {}

TimedPcmCapture::~TimedPcmCapture() {
    stop();
}

bool TimedPcmCapture::start(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(env);
    connect(process_.get(), &QProcess::readyReadStandardOutput, this, &TimedPcmCapture::read);
    connect(process_.get(), &QProcess::readyReadStandardError, this, [this] {
        errors_ += process_->readAllStandardError();
        if (errors_.size() > 64 * 1024) errors_ = errors_.right(64 * 1024);
    });
    process_->start(program, args);
    return process_->waitForStarted(5000);
}

bool TimedPcmCapture::startRtmpDecode(const QString& url, const QProcessEnvironment& env) {
    return start(interop::findProgram(QStringLiteral("ffmpeg")),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                  QStringLiteral("-rtmp_live"), QStringLiteral("live"), QStringLiteral("-i"), url,
                  QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QString::number(rate_),
                  QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-flush_packets"),
                  QStringLiteral("1"), QStringLiteral("pipe:1")},
                 env);
}

bool TimedPcmCapture::startSourceRecording(const QString& source, const QProcessEnvironment& env) {
    return start(interop::findProgram(QStringLiteral("parec")),
                 {QStringLiteral("-d"), source, QStringLiteral("--rate=%1").arg(rate_),
                  QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"), QStringLiteral("--raw"),
                  QStringLiteral("--latency-msec=10")},
                 env);
}

void TimedPcmCapture::stop() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        ::kill(pid_t(process_->processId()), SIGTERM);
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
    read();
    disconnect(process_.get(), nullptr, this, nullptr);
    process_.reset();
}

void TimedPcmCapture::read() {
    if (!process_) return;
    const double now = double(clock_.nsecsElapsed()) / 1e6;
    QByteArray bytes = pending_ + process_->readAllStandardOutput();
    const qsizetype whole = bytes.size() / 2 * 2;
    pending_ = bytes.mid(whole);
    const auto* s = reinterpret_cast<const qint16*>(bytes.constData());
    for (qsizetype i = 0; i < whole / 2; ++i)
        samples_.push_back(float(s[i]) / 32768.f);
    if (whole == 0) return;
    // the newest sample of this read came at `now` at the latest
    const double start = now - double(samples_.size()) * 1000.0 / rate_;
    if (firstMs_ < 0 || start < firstMs_) firstMs_ = start;
}

namespace {

std::vector<float> envelope(const std::vector<float>& s, int block) {
    std::vector<float> e(s.size() / size_t(block));
    for (size_t i = 0; i < e.size(); ++i) {
        double sum = 0;
        for (int k = 0; k < block; ++k)
            sum += std::fabs(s[i * size_t(block) + size_t(k)]);
        e[i] = float(sum / block);
    }
    return e;
}

// Normalised correlation of a[ai, ai+n) with b[bi, bi+n); the means are removed when `centre`.
double correlate(const float* a, const float* b, qint64 n, bool centre) {
    double ma = 0, mb = 0;
    if (centre) {
        for (qint64 i = 0; i < n; ++i) {
            ma += a[i];
            mb += b[i];
        }
        ma /= double(n);
        mb /= double(n);
    }
    double ab = 0, aa = 0, bb = 0;
    for (qint64 i = 0; i < n; ++i) {
        const double x = a[i] - ma, y = b[i] - mb;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

} // namespace

Match bestMatch(const std::vector<float>& rec, qint64 from, qint64 length, const std::vector<float>& ref,
                int rate) {
    Match best;
    if (from < 0 || length <= 0 || qint64(rec.size()) < from + length || qint64(ref.size()) < length)
        return best;
    const int block = std::max(1, rate / 1000);
    const std::vector<float> recEnv =
        envelope(std::vector<float>(rec.begin() + from, rec.begin() + from + length), block);
    const std::vector<float> refEnv = envelope(ref, block);
    const qint64 n = qint64(recEnv.size());
    // the few best envelope lags, then the waveform around each
    std::vector<std::pair<double, qint64>> coarse;
    for (qint64 lag = 0; lag + n <= qint64(refEnv.size()); ++lag)
        coarse.emplace_back(correlate(recEnv.data(), refEnv.data() + lag, n, true), lag);
    std::partial_sort(coarse.begin(), coarse.begin() + std::min<qsizetype>(5, qsizetype(coarse.size())),
                      coarse.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t c = 0; c < std::min<size_t>(5, coarse.size()); ++c) {
        const qint64 centre = coarse[c].second * block;
        for (qint64 lag = std::max<qint64>(0, centre - 3 * block); lag <= centre + 3 * block; ++lag) {
            if (lag + length > qint64(ref.size())) break;
            const double r = correlate(rec.data() + from, ref.data() + lag, length, false);
            if (r > best.correlation) best = {r, lag};
        }
    }
    return best;
}

double rmsDbfs(const std::vector<float>& s, qint64 from, qint64 length) {
    double sum = 0;
    qint64 n = 0;
    for (qint64 i = from; i < from + length && i < qint64(s.size()); ++i, ++n)
        sum += double(s[size_t(i)]) * s[size_t(i)];
    return n && sum > 0 ? 10.0 * std::log10(sum / double(n)) : -200.0;
}

double longestGapMs(const std::vector<float>& rec, qint64 from, qint64 length, const std::vector<float>& ref,
                    qint64 refStart, int rate) {
    const qint64 block = rate / 100;
    int run = 0, longest = 0;
    for (qint64 at = 0; at + block <= length; at += block) {
        const bool silent = rmsDbfs(rec, from + at, block) < -55.0;
        const bool speaking = rmsDbfs(ref, refStart + at, block) > -40.0;
        run = silent && speaking ? run + 1 : (silent ? run : 0);
        longest = std::max(longest, run);
    }
    return longest * 10.0;
}

double envelopeCorrelation(const std::vector<float>& a, qint64 aFrom, const std::vector<float>& b,
                           qint64 bFrom, qint64 length, int rate) {
    const qint64 block = rate / 100;
    std::vector<float> ea, eb;
    for (qint64 at = 0; at + block <= length; at += block) {
        if (aFrom + at + block > qint64(a.size()) || bFrom + at + block > qint64(b.size())) break;
        ea.push_back(float(std::pow(10.0, rmsDbfs(a, aFrom + at, block) / 20.0)));
        eb.push_back(float(std::pow(10.0, rmsDbfs(b, bFrom + at, block) / 20.0)));
    }
    return ea.empty() ? 0.0 : correlate(ea.data(), eb.data(), qint64(ea.size()), true);
}

std::vector<float> readWavMono(const QString& path, int* rate) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    if (all.size() < 44 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE") return {};
    auto u16 = [&](qsizetype at) { return int(quint8(all[at])) | int(quint8(all[at + 1])) << 8; };
    auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    // walk the chunks to "fmt " and "data"
    int channels = 0, bits = 0;
    qsizetype at = 12;
    while (at + 8 <= all.size()) {
        const QByteArray id = all.mid(at, 4);
        const quint32 size = u32(at + 4);
        if (id == "fmt " && at + 24 <= all.size()) {
            channels = u16(at + 10);
            *rate = int(u32(at + 12));
            bits = u16(at + 22);
        } else if (id == "data") {
            if (channels <= 0 || bits != 16) return {};
            const qsizetype bytes = std::min<qsizetype>(qsizetype(size), all.size() - at - 8);
            const auto* s = reinterpret_cast<const qint16*>(all.constData() + at + 8);
            std::vector<float> out(size_t(bytes / 2 / channels));
            for (size_t i = 0; i < out.size(); ++i) {
                float sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += float(s[i * size_t(channels) + size_t(c)]) / 32768.f;
                out[i] = sum / float(channels);
            }
            return out;
        }
        at += 8 + qsizetype(size) + (size & 1);
    }
    return {};
}

qint64 soundOnset(const std::vector<float>& rec, int rate, qint64 from) {
    for (qint64 at = std::max<qint64>(0, from); at + rate / 100 < qint64(rec.size()); at += rate / 100)
        if (rmsDbfs(rec, at, rate / 100) > -50) return at;
    return -1;
}

SoundComparison compareWithReference(const TimedPcmCapture& monitor, const TimedPcmCapture& reference,
                                     qint64 onset, int seconds, int rate) {
    SoundComparison c;
    const std::vector<float>& rec = monitor.samples();
    const std::vector<float>& ref = reference.samples();
    const qint64 from = onset + rate / 2;
    const qint64 length = qint64(seconds) * rate;
    c.match = bestMatch(rec, from, length, ref, rate);
    c.gapMs = longestGapMs(rec, from, length, ref, c.match.refStart, rate);
    c.latencyMs = (monitor.firstSampleMs() + double(from) * 1000.0 / rate) -
                  (reference.firstSampleMs() + double(c.match.refStart) * 1000.0 / rate);
    c.levelDbfs = rmsDbfs(rec, from, length);
    if (c.match.correlation < 0.9) {
        QStringList lines;
        for (qint64 w = 0; w + rate <= length; w += rate) {
            const Match second = bestMatch(rec, from + w, rate, ref, rate);
            lines << QStringLiteral("second %1: correlation %2, lag %3 samples from the whole stretch's")
                         .arg(w / rate)
                         .arg(second.correlation, 0, 'f', 3)
                         .arg(second.refStart - w - c.match.refStart);
        }
        c.perSecond = lines.join(QLatin1Char('\n'));
    }
    return c;
}

QString SoundComparison::text() const {
    return QStringLiteral("correlation %1, longest gap %2 ms, output latency %3 ms (monitor level %4 dBFS)")
        .arg(match.correlation, 0, 'f', 3)
        .arg(gapMs, 0, 'f', 0)
        .arg(latencyMs, 0, 'f', 0)
        .arg(levelDbfs, 0, 'f', 1);
}

} // namespace e2e
