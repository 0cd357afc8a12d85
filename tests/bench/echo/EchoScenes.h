#pragma once
// Echo scenes for measuring cancellers: a room's echo of the far end (a decaying-noise impulse
// response after a delay), background noise, optional clock drift between playback and capture, and
// three stretches of talk (far end alone, near end alone, both at once). Figures per 100 ms window.

#include <QString>
#include <QtGlobal>

#include <vector>

namespace echobench {

constexpr int kRate = 8000;
constexpr int kWindow = kRate / 10; // 100 ms

struct Room {
    QString name;
    double reverbMs = 200;  // time for the tail to fall by 60 dB
    double gainDb = -6;     // energy of the echo path against the far end
    double delayMs = 40;    // before the first reflection
    double noiseDbfs = -50; // background noise at the microphone
    double driftPpm = 0;    // playback clock against capture clock
};

struct Talk {
    std::vector<qint16> far1, near1, far2, near2; // speech, one sentence each
};

struct Scene {
    QString name;
    std::vector<qint16> far;  // what the speaker plays, on the playback clock
    std::vector<qint16> near; // the local talker alone, as the microphone hears them
    std::vector<qint16> echo; // the far end's echo at the microphone
    std::vector<qint16> mic;  // near + echo + noise
    qint64 nearAloneStart = 0, nearAloneEnd = 0;
    qint64 doubleTalkStart = 0, doubleTalkEnd = 0;
};

// Decaying noise after `delayMs` of silence, scaled to the room's gain; fixed seed.
std::vector<double> impulseResponse(const Room& room, unsigned seed);
Scene makeScene(const Room& room, const Talk& talk);

struct Figures {
    int outputLagSamples = 0;
    double erleWholeDb = 0; // energy ratio over all far-only windows after convergence
    double erleMeanDb = 0;  // mean of the per-window figures
    double erleP10Db = 0;   // 10th percentile of the per-window figures
    int farOnlyWindows = 0;
    int doubleTalkWindows = 0;
    double dtShareWithin3Db = 0; // share of double-talk windows losing at most 3 dB of the near talker
    double dtLossMedianDb = 0;
    double dtLossWorstDb = 0;
    double nearAloneShareWithin3Db = 0;
    double doubleTalkOverlap = 0; // share of the double-talk stretch where both talk
};

constexpr double kConvergenceSeconds = 1.0;

// Figures of a canceller's output `out` for `scene`, after kConvergenceSeconds.
Figures measure(const Scene& scene, const std::vector<qint16>& out);

double levelDb(const qint16* s, qint64 n); // dBFS of the RMS, -200 for silence

} // namespace echobench
