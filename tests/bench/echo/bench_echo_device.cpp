// Echo cancelling on a real sound device path: starts its own PulseAudio (own runtime directory), plays
// the far end through an AudioPlayer into a null sink, loops that sink's monitor into a second null
// sink with a delay (module-loopback), and captures that sink's monitor (remapped as a source) with two
// microphones at once: one cancelling (the engine under test), one passing the sound as captured (for the
// reference level). Prints ERLE over the far end's talk after the first second, and per 100 ms window (mean,
// 10th percentile), for each engine. Both go through the Speex codec, whose noise floor bounds the figure.
// Usage: bench_echo_device [--delay MS] [--repeat N] [--echo-path MS (SpeexDSP's filter, default 128)]

#include "EchoScenes.h"
#include "MediaTestTools.h"
#include "media/AudioDecoder.h"
#include "media/AudioPlayer.h"
#include "media/EchoCanceller.h"
#include "media/EchoReference.h"
#include "media/Microphone.h"
#include "media/SpeexEncoder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <numeric>

using namespace echobench;

namespace {

struct Packet {
    quint32 ts;
    QByteArray body;
};

// A PulseAudio of our own, stopped by its process id when this goes.
class SoundServer {
public:
    bool start(const QString& runtimeDir, int delayMs, QString* error) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtimeDir);
        env.insert("HOME", runtimeDir);
        env.remove("PULSE_SERVER");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        const QString socket = runtimeDir + "/native";
        const QStringList modules = {
            "module-null-sink sink_name=speaker rate=8000 channels=1 "
            "sink_properties=device.description=Speaker",
            "module-null-sink sink_name=room rate=8000 channels=1 sink_properties=device.description=Room",
            // Sound programs list no monitors as microphones: a plain source over it (loaded before the
            // loopback, which otherwise stays silent).
            "module-remap-source master=room.monitor source_name=mic channels=1",
            QStringLiteral("module-loopback source=speaker.monitor sink=room latency_msec=%1").arg(delayMs),
            // Last, so that the first client to get in finds everything loaded.
            QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
        };
        QStringList args = {"-n",
                            "--daemonize=no",
                            "--exit-idle-time=-1",
                            "--use-pid-file=no",
                            "--log-target=stderr",
                            "--log-level=error"};
        for (const QString& m : modules)
            args << "-L" << m;
        process_.start("pulseaudio", args);
        if (!process_.waitForStarted(10000)) {
            *error = "pulseaudio did not start: " + process_.errorString();
            return false;
        }
        server_ = "unix:" + socket;
        qputenv("PULSE_SERVER", server_.toUtf8());
        // Ready once pactl gets an answer; each try waits for its own connection, bounded.
        bool ready = false;
        for (int i = 0; i < 50 && !ready && process_.state() == QProcess::Running; ++i) {
            ready = mediatest::run("pactl", {"info"}, 5000).ok();
            if (!ready) process_.waitForReadyRead(100);
        }
        if (!ready) {
            *error = "pulseaudio did not answer: " + QString::fromUtf8(process_.readAll());
            return false;
        }
        for (const QStringList& args :
             {QStringList{"set-default-sink", "speaker"}, QStringList{"set-default-source", "mic"}}) {
            const auto r = mediatest::run("pactl", args, 5000);
            if (!r.ok()) {
                *error = "pactl " + args.join(' ') + ": " + QString::fromUtf8(r.err);
                return false;
            }
        }
        return true;
    }
    ~SoundServer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }

private:
    QProcess process_;
    QString server_;
};

std::vector<qint16> decode(const std::vector<Packet>& packets, qint64 length) {
    std::vector<qint16> out(size_t(length), 0);
    media::AudioDecoder decoder;
    decoder.setOutputFormat(kRate, 1);
    std::vector<qint16> pcm;
    for (const Packet& p : packets) {
        pcm.clear();
        decoder.decode(p.body, &pcm);
        const qint64 at = qint64(p.ts) * kRate / 1000;
        for (size_t i = 0; i < pcm.size() && at + qint64(i) < length; ++i)
            out[size_t(at) + i] = pcm[i];
    }
    return out;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double pos = p * double(v.size() - 1);
    const size_t lo = size_t(pos), hi = std::min(v.size() - 1, lo + 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - double(lo));
}

struct DeviceFigures {
    bool ok = false;
    QString error;
    double whole = 0, mean = 0, p10 = 0;
    int windows = 0;
    double echoLevelDb = 0;
};

DeviceFigures runOnce(media::EchoEngine engine, int echoPathMs, const std::vector<qint16>& far) {
    DeviceFigures f;
    media::EchoReference::shared().clear();
    const qint64 length = qint64(far.size()) + 3 * kRate;
    std::vector<Packet> raw, cancelled;
    media::Microphone plain, mic;
    for (media::Microphone* m : {&plain, &mic}) {
        m->setDeviceSource();
        m->setSilenceLevel(0, 2000);
        m->setEchoEngine(engine);
        m->setEchoPath(echoPathMs);
    }
    plain.setEnhancedMode(media::Microphone::EnhancedMode::Off);
    plain.setEchoReference(nullptr);
    QObject::connect(&plain, &media::Microphone::audioPacket, &plain, [&](quint32 ts, const QByteArray& b) {
        raw.push_back({ts, b});
    });
    QObject::connect(&mic, &media::Microphone::audioPacket, &mic, [&](quint32 ts, const QByteArray& b) {
        cancelled.push_back({ts, b});
    });
    plain.start();
    mic.start();

    media::AudioPlayer player;
    player.setBufferTime(150, int(far.size() * 1000 / kRate) + 2000);
    media::SpeexEncoder encoder;
    QByteArray body;
    quint32 ts = 0;
    for (size_t i = 0; i + 160 <= far.size(); i += 160, ts += 20)
        if (encoder.encode(&far[i], &body)) player.audioMessage(ts, body);

    QEventLoop loop;
    QTimer::singleShot(int(length * 1000 / kRate), &loop, &QEventLoop::quit);
    loop.exec();
    mic.stop();
    plain.stop();
    if (raw.empty() || cancelled.empty()) {
        const auto st = player.stats();
        f.error = QStringLiteral("the microphones captured nothing (the player played %1 frames)")
                      .arg(st.framesPlayed);
        return f;
    }
    const auto in = decode(raw, length), out = decode(cancelled, length);
    // The far end's talk: windows where the captured echo is loud, from a second after the first.
    qint64 first = -1;
    double micE = 0, outE = 0;
    std::vector<double> erle, levels;
    for (qint64 w = 0; w + kWindow <= length; w += kWindow) {
        const double inDb = levelDb(&in[size_t(w)], kWindow);
        if (inDb < -40) continue;
        if (first < 0) first = w;
        if (w < first + qint64(kConvergenceSeconds * kRate)) continue;
        const double outDb = levelDb(&out[size_t(w)], kWindow);
        erle.push_back(inDb - outDb);
        levels.push_back(inDb);
        for (qint64 i = w; i < w + kWindow; ++i) {
            micE += double(in[size_t(i)]) * in[size_t(i)];
            outE += double(out[size_t(i)]) * out[size_t(i)];
        }
    }
    double loudest = -200;
    for (qint64 w = 0; w + kWindow <= length; w += kWindow)
        loudest = std::max(loudest, levelDb(&in[size_t(w)], kWindow));
    if (erle.empty()) {
        f.error =
            QStringLiteral("no echo reached the microphone (loudest window %1 dBFS)").arg(loudest, 0, 'f', 1);
        return f;
    }
    f.ok = true;
    f.windows = int(erle.size());
    f.whole = outE > 0 ? 10 * std::log10(micE / outE) : 200;
    f.mean = std::accumulate(erle.begin(), erle.end(), 0.0) / double(erle.size());
    f.p10 = percentile(erle, 0.1);
    f.echoLevelDb = std::accumulate(levels.begin(), levels.end(), 0.0) / double(levels.size());
    return f;
}

} // namespace

int main(int argc, char** argv) {
    int delayMs = 40, repeat = 1, echoPathMs = 128;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--delay") delayMs = std::clamp(atoi(argv[i + 1]), 1, 1000);
        if (QByteArray(argv[i]) == "--echo-path") echoPathMs = std::clamp(atoi(argv[i + 1]), 16, 1000);
        if (QByteArray(argv[i]) == "--repeat") repeat = std::clamp(atoi(argv[i + 1]), 1, 20);
    }
    QTemporaryDir runtime;
    // Before any sound code runs: the application must reach our server, not a desktop's.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QCoreApplication app(argc, argv);
    for (const char* tool : {"pulseaudio", "pactl", "espeak-ng", "sox"})
        if (mediatest::findProgram(tool).isEmpty()) {
            std::fprintf(stderr, "%s is not installed\n", tool);
            return 1;
        }
    SoundServer server;
    QString error;
    if (!server.start(runtime.path(), delayMs, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const auto far =
        mediatest::speech8k(runtime.path(), "far",
                            "The quarterly numbers look better than we expected, and the whole "
                            "team will present them on Thursday morning after the board has met.",
                            "en-us");
    if (far.empty()) {
        std::fprintf(stderr, "espeak-ng or sox failed to make the speech\n");
        return 1;
    }
    std::printf(
        "device path: AudioPlayer -> PulseAudio null sink -> module-loopback (latency %d ms) -> null "
        "sink monitor -> Microphone; far end alone, ERLE after %.1f s over 100 ms windows louder than "
        "-40 dBFS, both sides through the Speex codec; SpeexDSP filter %d ms\n",
        delayMs, kConvergenceSeconds, echoPathMs);
    std::printf("%-8s %4s %7s %6s %6s %6s %5s\n", "engine", "run", "echo", "ERLE", "mean", "p10", "n");
    for (media::EchoEngine engine : {media::EchoEngine::Speex, media::EchoEngine::WebRtc})
        for (int r = 0; r < repeat; ++r) {
            const DeviceFigures f = runOnce(engine, echoPathMs, far);
            if (!f.ok) {
                std::printf("%-8s %4d failed: %s\n", qPrintable(media::echoEngineName(engine)), r + 1,
                            qPrintable(f.error));
                continue;
            }
            std::printf("%-8s %4d %6.1fdB %6.1f %6.1f %6.1f %5d\n", qPrintable(media::echoEngineName(engine)),
                        r + 1, f.echoLevelDb, f.whole, f.mean, f.p10, f.windows);
        }
    return 0;
}
