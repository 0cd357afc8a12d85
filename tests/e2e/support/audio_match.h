#pragma once
// Comparing two recordings of the same sound: raw 16-bit mono PCM captured from a child process with
// the time each piece arrived, the best lag between two recordings by normalised cross-correlation,
// and the gaps where one is silent while the other speaks.

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace e2e {

// One child that writes raw s16le mono PCM at `rate` on its standard output (parec, ffmpeg). The
// arrival time of the first sample is estimated from every read: the earliest of (read time - samples
// before it / rate), so a late read never pushes it back.
class TimedPcmCapture : public QObject {
public:
    TimedPcmCapture(QString name, int rate, const QElapsedTimer& clock);
    ~TimedPcmCapture() override;
    bool start(const QString& program, const QStringList& args, const QProcessEnvironment& env);
    // ffmpeg's decode of a live RTMP stream, mono at this capture's rate.
    bool startRtmpDecode(const QString& url, const QProcessEnvironment& env);
    // What reaches a sound server's source (a sink's monitor), recorded with parec.
    bool startSourceRecording(const QString& source, const QProcessEnvironment& env);
    void stop();
    const std::vector<float>& samples() const { return samples_; }
    double seconds() const { return double(samples_.size()) / rate_; }
    // Time of the first sample on the shared clock, ms; -1 before any sample.
    double firstSampleMs() const { return firstMs_; }
    QByteArray errors() const { return errors_; }
    QString name() const { return name_; }
    bool running() const { return process_ && process_->state() != QProcess::NotRunning; }

private:
    void read();

    QString name_;
    int rate_;
    const QElapsedTimer& clock_;
    std::unique_ptr<QProcess> process_;
    std::vector<float> samples_;
    QByteArray pending_; // an odd byte between reads
    QByteArray errors_;
    double firstMs_ = -1;
};

struct Match {
    double correlation = 0; // normalised, -1..1
    qint64 refStart = -1;   // the reference sample that lines up with the recording's first compared sample
};

// The lag of `ref` that best matches rec[from, from + length): a search on 1 ms envelopes over the whole
// reference, refined on the waveform around the best envelope lags.
Match bestMatch(const std::vector<float>& rec, qint64 from, qint64 length, const std::vector<float>& ref,
                int rate);

// The longest run (ms) of 10 ms blocks where the recording is silent (below -55 dBFS) while the aligned
// reference is not (above -40 dBFS).
double longestGapMs(const std::vector<float>& rec, qint64 from, qint64 length, const std::vector<float>& ref,
                    qint64 refStart, int rate);

// Correlation of the 10 ms RMS envelopes of a[aFrom, +length) and b[bFrom, +length).
double envelopeCorrelation(const std::vector<float>& a, qint64 aFrom, const std::vector<float>& b,
                           qint64 bFrom, qint64 length, int rate);

double rmsDbfs(const std::vector<float>& s, qint64 from, qint64 length);

// The first 10 ms block at or after `from` louder than -50 dBFS; -1 when the recording has none yet.
qint64 soundOnset(const std::vector<float>& rec, int rate, qint64 from = 0);

// What reached a sound server (`monitor`) against what the service sent (`reference`, ffmpeg's decode):
// `seconds` of the monitor from half a second after the onset, at the best lag.
struct SoundComparison {
    Match match;
    double gapMs = 0;     // the longest gap (longestGapMs)
    double latencyMs = 0; // arrival at ffmpeg (as fast as the service sends) to arrival at the sink
    double levelDbfs = 0; // the monitor's level over the compared stretch
    QString perSecond;    // when the correlation is below 0.9: each second's own figure and lag, so a
                          // slip of the lag shows apart from a loss of sound
    QString text() const;
};
SoundComparison compareWithReference(const TimedPcmCapture& monitor, const TimedPcmCapture& reference,
                                     qint64 onset, int seconds, int rate);

// 16-bit PCM WAV to mono floats (channels averaged); empty on error, rate in *rate.
std::vector<float> readWavMono(const QString& path, int* rate);

} // namespace e2e
