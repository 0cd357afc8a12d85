// Echo cancelling over a table of generated scenes: prints one row per scene and canceller variant.
// Figures after the first second (convergence), over 100 ms windows:
//   ERLE while only the far end talks: over all those windows (energy ratio), their mean and their
//   10th percentile; the near talker's loss (the near talker alone against the cleaned signal) in
//   every double-talk window: the share within 3 dB, median and worst; the share of near-alone
//   windows within 3 dB. Goals: ERLE mean >= 25 dB, 10th percentile >= 15 dB, double talk within
//   3 dB in >= 95 % of windows.
// Usage: bench_echo [--repeat N] [--wav DIR]   (--wav writes each scene's signals and outputs)

#include "EchoScenes.h"
#include "MediaTestTools.h"
#include "media/EchoCanceller.h"
#include "media/WavFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace echobench;

namespace {

struct Variant {
    const char* name;
    media::EchoEngine engine;
    bool residualSuppression;
    int echoPathMs;
    int suppressDb = -30;      // SpeexDSP's residual suppression, far end alone
    int suppressActiveDb = -3; // and while the near end talks
};

// "rs" = residual echo suppression; -30/-3 is the default, -40/-15 SpeexDSP's own (used before).
// WebRTC's suppressor cannot be switched off: "low" is its mildest level.
const Variant kVariants[] = {
    {"speex rs-30/-3", media::EchoEngine::Speex, true, 128},
    {"speex rs-40/-15", media::EchoEngine::Speex, true, 128, -40, -15},
    {"speex linear", media::EchoEngine::Speex, false, 128},
    {"speex512 rs-40/-15", media::EchoEngine::Speex, true, 512, -40, -15},
    {"speex512 linear", media::EchoEngine::Speex, false, 512},
    {"webrtc rs-moderate", media::EchoEngine::WebRtc, true, 128},
    {"webrtc rs-low", media::EchoEngine::WebRtc, false, 128},
};

std::vector<Room> rooms() {
    std::vector<Room> r;
    for (double rt : {200.0, 500.0})
        for (double gain : {-6.0, 0.0}) {
            Room room;
            room.name = QStringLiteral("%1 %2ms %3dB").arg(rt < 300 ? "short" : "long").arg(rt).arg(gain);
            room.reverbMs = rt;
            room.gainDb = gain;
            r.push_back(room);
        }
    Room drift;
    drift.name = QStringLiteral("short 200ms -6dB 100ppm");
    drift.reverbMs = 200;
    drift.gainDb = -6;
    drift.driftPpm = 100;
    r.push_back(drift);
    return r;
}

std::vector<qint16> run(const Scene& scene, const Variant& v, double* usPerFrame) {
    media::EchoCanceller::Settings settings;
    settings.engine = v.engine;
    settings.nonLinearProcessing = v.residualSuppression;
    settings.echoPathMs = v.echoPathMs;
    settings.residualSuppressDb = v.suppressDb;
    settings.residualSuppressActiveDb = v.suppressActiveDb;
    settings.noiseSuppression = true; // as the microphone runs it
    media::EchoCanceller aec(settings);
    if (!aec.error().isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", v.name, qPrintable(aec.error()));
        std::exit(1);
    }
    std::vector<qint16> out(scene.mic.size(), 0);
    const int frame = settings.frameSize;
    QElapsedTimer t;
    t.start();
    qint64 frames = 0;
    for (size_t i = 0; i + size_t(frame) <= scene.mic.size(); i += size_t(frame), ++frames)
        aec.process(&scene.mic[i], &scene.far[i], &out[i]);
    *usPerFrame = double(t.nsecsElapsed()) / 1000.0 / double(std::max<qint64>(1, frames));
    return out;
}

// The median of every figure over the runs, or the worst of each (lowest ERLE and share, highest loss).
Figures summarise(const std::vector<Figures>& runs, bool worst) {
    auto pick = [&](auto field, bool higherIsBetter) {
        std::vector<double> v;
        for (const Figures& f : runs)
            v.push_back(double(f.*field));
        std::sort(v.begin(), v.end());
        if (!worst) return v[v.size() / 2];
        return higherIsBetter ? v.front() : v.back();
    };
    Figures f = runs.front();
    f.erleWholeDb = pick(&Figures::erleWholeDb, true);
    f.erleMeanDb = pick(&Figures::erleMeanDb, true);
    f.erleP10Db = pick(&Figures::erleP10Db, true);
    f.dtShareWithin3Db = pick(&Figures::dtShareWithin3Db, true);
    f.dtLossMedianDb = pick(&Figures::dtLossMedianDb, false);
    f.dtLossWorstDb = pick(&Figures::dtLossWorstDb, false);
    f.nearAloneShareWithin3Db = pick(&Figures::nearAloneShareWithin3Db, true);
    return f;
}

void printRow(const QString& scene, const char* variant, const char* kind, const Figures& f,
              double usPerFrame) {
    const bool erleOk = f.erleMeanDb >= 25 && f.erleP10Db >= 15;
    const bool dtOk = f.dtShareWithin3Db >= 0.95;
    std::printf(
        "%-24s %-18s %-5s %5.1f %6.1f %6.1f %6.1f %5d | %4.0f%% %6.1f %6.1f %6d %4.0f%% | %5.0f%% | %6.1f "
        "%s%s\n",
        qPrintable(scene), variant, kind, f.outputLagSamples * 1000.0 / kRate, f.erleWholeDb, f.erleMeanDb,
        f.erleP10Db, f.farOnlyWindows, 100 * f.dtShareWithin3Db, f.dtLossMedianDb, f.dtLossWorstDb,
        f.doubleTalkWindows, 100 * f.doubleTalkOverlap, 100 * f.nearAloneShareWithin3Db, usPerFrame,
        erleOk ? "E" : "-", dtOk ? "D" : "-");
}

void writeWav(const QString& path, const std::vector<qint16>& s) {
    media::WavWriter w;
    if (!(w.open(path, kRate, 1) && w.write(s.data(), qint64(s.size())) && w.close()))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int repeat = 1;
    QString wavDir;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--repeat" && i + 1 < args.size())
            repeat = std::max(1, args[++i].toInt());
        else if (args[i] == "--wav" && i + 1 < args.size())
            wavDir = args[++i];
    }
    for (const char* tool : {"espeak-ng", "sox"})
        if (mediatest::findProgram(tool).isEmpty()) {
            std::fprintf(stderr, "%s is not installed\n", tool);
            return 1;
        }
    QTemporaryDir tmp;
    Talk talk;
    // Two voices: the far end an American man, the near end a British woman.
    const QString farVoice = "en-us", nearVoice = "en-gb+f3";
    talk.far1 = mediatest::speech8k(tmp.path(), "far1",
                                    "The quarterly numbers look better than we expected, and the whole team "
                                    "will present them on Thursday morning after the board has met.",
                                    farVoice);
    talk.near1 = mediatest::speech8k(
        tmp.path(), "near1", "Please remind me to send the slides after the meeting ends today.", nearVoice);
    talk.far2 = mediatest::speech8k(tmp.path(), "far2",
                                    "We moved the launch to the second week of March, because the supplier "
                                    "could not deliver the new cases in time for the fair.",
                                    farVoice);
    talk.near2 =
        mediatest::speech8k(tmp.path(), "near2",
                            "Sorry to cut in, but which supplier do you mean, the one in Lyon or the "
                            "new one we signed last autumn?",
                            nearVoice);
    if (talk.far1.empty() || talk.near1.empty() || talk.far2.empty() || talk.near2.empty()) {
        std::fprintf(stderr, "espeak-ng or sox failed to make the speech\n");
        return 1;
    }

    std::printf(
        "echo scenes: 8 kHz, 20 ms frames, speech at -24 dBFS, noise -50 dBFS, echo path = 40 ms delay "
        "then decaying noise; figures after %.1f s, per 100 ms window; %d runs per row: \"med\" the median "
        "of "
        "each figure, \"worst\" the worst of each (CPU time: median and slowest)\n",
        kConvergenceSeconds, repeat);
    std::printf("%-24s %-18s %-5s %5s %6s %6s %6s %5s | %5s %6s %6s %6s %5s | %6s | %6s\n", "scene",
                "canceller", "runs", "lagms", "ERLE", "mean", "p10", "n", "dt<=3", "median", "worst", "n",
                "ovl", "near<=3", "us/fr");
    if (!wavDir.isEmpty()) QDir().mkpath(wavDir);
    for (const Room& room : rooms()) {
        const Scene scene = makeScene(room, talk);
        if (!wavDir.isEmpty()) {
            const QString base = wavDir + "/" + QString(room.name).replace(' ', '_');
            writeWav(base + "-mic.wav", scene.mic);
            writeWav(base + "-far.wav", scene.far);
            writeWav(base + "-near.wav", scene.near);
        }
        for (const Variant& v : kVariants) {
            std::vector<double> times;
            std::vector<Figures> runs;
            std::vector<qint16> out;
            for (int r = 0; r < repeat; ++r) {
                double us = 0;
                out = run(scene, v, &us);
                times.push_back(us);
                runs.push_back(measure(scene, out));
            }
            std::sort(times.begin(), times.end());
            printRow(room.name, v.name, "med", summarise(runs, false), times[times.size() / 2]);
            if (repeat > 1) printRow(room.name, v.name, "worst", summarise(runs, true), times.back());
            if (!wavDir.isEmpty())
                writeWav(wavDir + "/" + QString(room.name).replace(' ', '_') + "-" +
                             QString(v.name).replace(' ', '_').replace('+', 'p') + ".wav",
                         out);
        }
    }
    std::printf("columns: runs = med/worst over the runs; lagms = output delay found; ERLE = far-only "
                "windows together, mean/p10 over those "
                "windows, n = their count; dt<=3 = double-talk windows losing <= 3 dB of the near talker, "
                "median/worst loss, n = their count, ovl = share of the double-talk stretch where both talk; "
                "near<=3 = near-alone windows within 3 dB; us/fr = CPU per 20 ms frame; E = ERLE goals met, "
                "D = double-talk goal met\n");
    return 0;
}
