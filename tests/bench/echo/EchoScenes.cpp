#include "EchoScenes.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace echobench {

namespace {
// Talk louder than this in a window counts as talking; 10 dB over the -50 dBFS noise.
constexpr double kActiveDbfs = -40;

double dbToAmplitude(double db) {
    return std::pow(10.0, db / 20.0);
}

std::vector<double> scaledTo(const std::vector<qint16>& s, double rmsDbfs) {
    double e = 0;
    for (qint16 v : s)
        e += double(v) * v;
    const double rms = std::sqrt(e / double(std::max<size_t>(1, s.size())));
    const double g = rms > 0 ? 32768.0 * dbToAmplitude(rmsDbfs) / rms : 0;
    std::vector<double> out(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        out[i] = s[i] * g;
    return out;
}

void addAt(std::vector<double>& to, const std::vector<double>& s, qint64 at) {
    for (size_t i = 0; i < s.size() && at + qint64(i) < qint64(to.size()); ++i)
        to[size_t(at) + i] += s[i];
}

std::vector<qint16> toPcm(const std::vector<double>& s) {
    std::vector<qint16> out(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        out[i] = qint16(std::clamp(std::lround(s[i]), -32768L, 32767L));
    return out;
}

std::vector<double> convolve(const std::vector<double>& x, const std::vector<double>& h) {
    std::vector<double> y(x.size(), 0.0);
    size_t first = 0;
    while (first < h.size() && h[first] == 0.0)
        ++first;
    for (size_t k = first; k < h.size(); ++k) {
        const double hk = h[k];
        for (size_t n = k; n < x.size(); ++n)
            y[n] += hk * x[n - k];
    }
    return y;
}

// x read at position t (in samples) by windowed-sinc interpolation.
double interpolate(const std::vector<double>& x, double t) {
    constexpr int kHalf = 16;
    const qint64 base = qint64(std::floor(t));
    const double frac = t - double(base);
    double acc = 0;
    for (int k = -kHalf + 1; k <= kHalf; ++k) {
        const qint64 i = base + k;
        if (i < 0 || i >= qint64(x.size())) continue;
        const double d = double(k) - frac;
        const double sinc = std::abs(d) < 1e-9 ? 1.0 : std::sin(M_PI * d) / (M_PI * d);
        const double window = 0.5 + 0.5 * std::cos(M_PI * d / kHalf);
        acc += x[size_t(i)] * sinc * window;
    }
    return acc;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double pos = p * double(v.size() - 1);
    const size_t lo = size_t(std::floor(pos));
    const size_t hi = std::min(v.size() - 1, lo + 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - double(lo));
}

double energy(const qint16* s, qint64 n) {
    double e = 0;
    for (qint64 i = 0; i < n; ++i)
        e += double(s[i]) * s[i];
    return e;
}

// Lag (0..maxLag) at which `out` best matches `ref` over [from, to).
int bestLag(const std::vector<qint16>& ref, const std::vector<qint16>& out, qint64 from, qint64 to,
            int maxLag) {
    int best = 0;
    double bestCorr = -2;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (qint64 i = from; i < to && i + lag < qint64(out.size()); ++i) {
            const double a = ref[size_t(i)], b = out[size_t(i + lag)];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        const double c = (xx > 0 && yy > 0) ? xy / std::sqrt(xx * yy) : 0;
        if (c > bestCorr) {
            bestCorr = c;
            best = lag;
        }
    }
    return best;
}
} // namespace

double levelDb(const qint16* s, qint64 n) {
    const double e = energy(s, n);
    if (e <= 0 || n <= 0) return -200;
    return 10 * std::log10(e / double(n) / (32768.0 * 32768.0));
}

std::vector<double> impulseResponse(const Room& room, unsigned seed) {
    const size_t delay = size_t(room.delayMs * kRate / 1000);
    const size_t tail = size_t(room.reverbMs * kRate / 1000);
    std::vector<double> h(delay + tail, 0.0);
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0, 1);
    // 60 dB of amplitude decay over the reverberation time.
    const double rate = std::log(1000.0) / double(tail);
    double e = 0;
    for (size_t k = 0; k < tail; ++k) {
        h[delay + k] = gauss(rng) * std::exp(-rate * double(k));
        e += h[delay + k] * h[delay + k];
    }
    const double g = std::sqrt(std::pow(10.0, room.gainDb / 10.0) / e);
    for (double& v : h)
        v *= g;
    return h;
}

Scene makeScene(const Room& room, const Talk& talk) {
    constexpr double kSpeechDbfs = -24;
    const auto far1 = scaledTo(talk.far1, kSpeechDbfs), near1 = scaledTo(talk.near1, kSpeechDbfs);
    const auto far2 = scaledTo(talk.far2, kSpeechDbfs), near2 = scaledTo(talk.near2, kSpeechDbfs);
    const qint64 gap = kRate / 2;
    Scene s;
    s.name = room.name;
    const qint64 farAloneEnd = qint64(far1.size());
    s.nearAloneStart = farAloneEnd + gap;
    s.nearAloneEnd = s.nearAloneStart + qint64(near1.size());
    s.doubleTalkStart = s.nearAloneEnd + gap;
    // The near talker starts half a second into the far talker's sentence.
    const qint64 near2At = s.doubleTalkStart + gap;
    s.doubleTalkEnd = std::max(s.doubleTalkStart + qint64(far2.size()), near2At + qint64(near2.size()));
    const size_t total = size_t(s.doubleTalkEnd + gap);

    std::vector<double> far(total, 0.0), near(total, 0.0);
    addAt(far, far1, 0);
    addAt(far, far2, s.doubleTalkStart);
    addAt(near, near1, s.nearAloneStart);
    addAt(near, near2, near2At);

    std::vector<double> echo = convolve(far, impulseResponse(room, 1234));
    if (room.driftPpm != 0) {
        // The microphone's sample n is taken at playback time n * (1 + drift).
        std::vector<double> drifted(total);
        const double step = 1.0 + room.driftPpm * 1e-6;
        for (size_t n = 0; n < total; ++n)
            drifted[n] = interpolate(echo, double(n) * step);
        echo = std::move(drifted);
    }
    std::mt19937 rng(99);
    std::normal_distribution<double> gauss(0, 32768.0 * dbToAmplitude(room.noiseDbfs));
    std::vector<double> mic(total);
    for (size_t n = 0; n < total; ++n)
        mic[n] = near[n] + echo[n] + gauss(rng);
    s.far = toPcm(far);
    s.near = toPcm(near);
    s.echo = toPcm(echo);
    s.mic = toPcm(mic);
    return s;
}

Figures measure(const Scene& scene, const std::vector<qint16>& rawOut) {
    Figures f;
    // Cancellers may delay their output (block overlap); compare like with like.
    f.outputLagSamples = bestLag(scene.near, rawOut, scene.nearAloneStart, scene.nearAloneEnd, 400);
    std::vector<qint16> out(rawOut.size(), 0);
    for (size_t i = 0; i + size_t(f.outputLagSamples) < rawOut.size(); ++i)
        out[i] = rawOut[i + size_t(f.outputLagSamples)];

    std::vector<double> erle, dtLoss;
    double micEnergy = 0, outEnergy = 0;
    int nearAloneWindows = 0, nearAloneWithin = 0, dtWithin = 0;
    int dtStretchWindows = 0, dtBoth = 0;
    const qint64 start = qint64(kConvergenceSeconds * kRate);
    for (qint64 w = 0; w + kWindow <= qint64(scene.mic.size()); w += kWindow) {
        const double echoDb = levelDb(&scene.echo[size_t(w)], kWindow);
        const double nearDb = levelDb(&scene.near[size_t(w)], kWindow);
        const bool farTalks = echoDb >= kActiveDbfs;
        const bool nearTalks = nearDb >= kActiveDbfs;
        const bool nearSilent = energy(&scene.near[size_t(w)], kWindow) == 0;
        if (w >= scene.doubleTalkStart && w + kWindow <= scene.doubleTalkEnd) {
            ++dtStretchWindows;
            if (farTalks && nearTalks) ++dtBoth;
        }
        if (w < start) continue;
        const double outDb = levelDb(&out[size_t(w)], kWindow);
        if (farTalks && nearSilent) {
            erle.push_back(levelDb(&scene.mic[size_t(w)], kWindow) - outDb);
            micEnergy += energy(&scene.mic[size_t(w)], kWindow);
            outEnergy += energy(&out[size_t(w)], kWindow);
        } else if (farTalks && nearTalks) {
            const double loss = nearDb - outDb;
            dtLoss.push_back(loss);
            if (loss <= 3) ++dtWithin;
        } else if (nearTalks && echoDb < kActiveDbfs - 20) {
            ++nearAloneWindows;
            if (nearDb - outDb <= 3) ++nearAloneWithin;
        }
    }
    f.farOnlyWindows = int(erle.size());
    f.doubleTalkWindows = int(dtLoss.size());
    f.erleWholeDb = outEnergy > 0 ? 10 * std::log10(micEnergy / outEnergy) : 200;
    f.erleMeanDb = erle.empty() ? 0 : std::accumulate(erle.begin(), erle.end(), 0.0) / double(erle.size());
    f.erleP10Db = percentile(erle, 0.10);
    f.dtShareWithin3Db = dtLoss.empty() ? 0 : double(dtWithin) / double(dtLoss.size());
    f.dtLossMedianDb = percentile(dtLoss, 0.5);
    f.dtLossWorstDb = dtLoss.empty() ? 0 : *std::max_element(dtLoss.begin(), dtLoss.end());
    f.nearAloneShareWithin3Db = nearAloneWindows ? double(nearAloneWithin) / nearAloneWindows : 0;
    f.doubleTalkOverlap = dtStretchWindows ? double(dtBoth) / dtStretchWindows : 0;
    return f;
}

} // namespace echobench
