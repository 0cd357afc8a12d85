// One publisher of a 1280x800 screen stream and many players (200 by default, PARLIVO_BENCH_PLAYERS),
// all MediaConnections of our client library in this process, against the server running alone in a
// child process on loopback. Reported: the server's CPU while relaying and its memory, per player, and
// whether every player received every key frame. Memory: after every player subscribed (before the
// first frame), sampled at every frame while streaming (median and largest), and the peak (VmHWM).
//
// The stream: 10 frames/s for PARLIVO_BENCH_SECONDS (default 10), a 150 KB key frame every 2 s and
// 8 KB inter frames between them, screen video v2 tags; about 150 KB/s per player.

#include "rtmp/MediaSink.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/MediaStream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <unistd.h>

#ifndef PARLIVO_BENCH_SERVER
#error "PARLIVO_BENCH_SERVER must name the server executable"
#endif

using namespace rtmp;

namespace {

constexpr int kFps = 10;
constexpr int kKeyEvery = 20;
constexpr int kKeyBytes = 150 * 1024;
constexpr int kInterBytes = 8 * 1024;

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// utime + stime of a process, in seconds.
double cpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = f.readAll();
    // Fields after the command name (which is in parentheses and may hold spaces).
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

// VmRSS or VmHWM of a process, in KiB.
double memoryKb(qint64 pid, const char* field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& l : f.readAll().split('\n')) {
        if (l.startsWith(field)) return l.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

class CountingSink : public MediaSink {
public:
    int keyFrames = 0;
    int interFrames = 0;
    qint64 bytes = 0;
    void audioMessage(quint32, const QByteArray&) override {}
    void videoMessage(quint32, const QByteArray& body) override {
        bytes += body.size();
        if (!body.isEmpty() && (uchar(body[0]) >> 4) == 1)
            ++keyFrames;
        else
            ++interFrames;
    }
};

struct Player {
    MediaConnection conn;
    std::unique_ptr<MediaStream> stream;
    CountingSink sink;
    bool connected = false;
    bool playing = false;
};

QByteArray frame(bool key, int index) {
    QByteArray body(key ? kKeyBytes : kInterBytes, Qt::Uninitialized);
    body[0] = char(key ? 0x16 : 0x26);
    for (qsizetype i = 1; i < body.size(); ++i)
        body[i] = char((i * 31 + index * 7) & 0xFF);
    return body;
}

void BM_ServerFanout(benchmark::State& state) {
    const int players = envInt("PARLIVO_BENCH_PLAYERS", 200);
    const int seconds = envInt("PARLIVO_BENCH_SECONDS", 10);
    for (auto _ : state) {
        QProcess server;
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start(QStringLiteral(PARLIVO_BENCH_SERVER), {QStringLiteral("0")});
        if (!server.waitForStarted(10000) || !waitFor([&] { return server.canReadLine(); }, 10000)) {
            state.SkipWithError("the server did not start");
            return;
        }
        const QByteArray portLine = server.readLine().trimmed();
        const quint16 port = quint16(portLine.mid(5).toUInt());
        const qint64 pid = server.processId();
        const QString url = QStringLiteral("rtmp://127.0.0.1:%1/meeting/bench").arg(port);
        const double rssIdle = memoryKb(pid, "VmRSS:");

        std::vector<std::unique_ptr<Player>> all;
        for (int i = 0; i < players; ++i) {
            auto p = std::make_unique<Player>();
            Player* raw = p.get();
            QObject::connect(&raw->conn, &MediaConnection::status, [raw](const QVariantMap& m) {
                if (status::code(m) == status::kConnectSuccess) raw->connected = true;
            });
            raw->stream = std::make_unique<MediaStream>(&raw->conn);
            raw->stream->setSink(&raw->sink);
            QObject::connect(raw->stream.get(), &MediaStream::status, [raw](const QVariantMap& m) {
                if (status::code(m) == status::kPlayStart) raw->playing = true;
            });
            raw->conn.connect(url);
            raw->stream->play(QStringLiteral("desktop"), MediaStream::kPlayLiveOnly);
            all.push_back(std::move(p));
        }
        if (!waitFor(
                [&] { return std::all_of(all.begin(), all.end(), [](const auto& p) { return p->playing; }); },
                60000)) {
            state.SkipWithError("not every player got Play.Start");
            return;
        }

        MediaConnection publisherConn;
        bool published = false;
        MediaStream publisher(&publisherConn);
        QObject::connect(&publisher, &MediaStream::status, [&](const QVariantMap& m) {
            if (status::code(m) == status::kPublishStart) published = true;
        });
        publisherConn.connect(url);
        publisher.publish(QStringLiteral("desktop"));
        if (!waitFor([&] { return published; }, 20000)) {
            state.SkipWithError("the publisher did not get Publish.Start");
            return;
        }
        publisher.sendMetaData(QVariantMap{{"width", 1280}, {"height", 800}, {"framerate", kFps}});

        const double rssPlaying = memoryKb(pid, "VmRSS:");
        const double cpuBefore = cpuSeconds(pid);
        QElapsedTimer wall;
        wall.start();
        const int frames = seconds * kFps;
        int sent = 0;
        int keysSent = 0;
        std::vector<double> streamingRss;
        QTimer pace;
        pace.setTimerType(Qt::PreciseTimer);
        pace.setInterval(1000 / kFps);
        QObject::connect(&pace, &QTimer::timeout, [&] {
            const bool key = sent % kKeyEvery == 0;
            keysSent += key;
            publisher.sendVideo(quint32(sent * 1000 / kFps), frame(key, sent));
            // What the server holds while it relays: sampled every frame, after the first key frame.
            if (sent > 0) streamingRss.push_back(memoryKb(pid, "VmRSS:"));
            if (++sent == frames) pace.stop();
        });
        pace.start();
        waitFor([&] { return sent == frames; }, (seconds + 30) * 1000);
        const bool allGotAll = waitFor(
            [&] {
                return std::all_of(all.begin(), all.end(), [&](const auto& p) {
                    return p->sink.keyFrames + p->sink.interFrames >= frames;
                });
            },
            30000);
        const double elapsed = wall.elapsed() / 1000.0;
        const double cpuAfter = cpuSeconds(pid);
        const double rssPeak = memoryKb(pid, "VmHWM:");

        int minKeys = INT_MAX;
        int minFrames = INT_MAX;
        int playersWithEveryKey = 0;
        for (const auto& p : all) {
            minKeys = std::min(minKeys, p->sink.keyFrames);
            minFrames = std::min(minFrames, p->sink.keyFrames + p->sink.interFrames);
            playersWithEveryKey += p->sink.keyFrames >= keysSent;
        }
        const double cpu = cpuAfter - cpuBefore;
        state.SetIterationTime(elapsed);
        state.counters["players"] = players;
        state.counters["frames_sent"] = frames;
        state.counters["keyframes_sent"] = keysSent;
        state.counters["min_keyframes_received"] = minKeys;
        state.counters["min_frames_received"] = minFrames;
        state.counters["players_with_every_keyframe"] = playersWithEveryKey;
        state.counters["all_frames_delivered"] = allGotAll ? 1 : 0;
        state.counters["server_cpu_pct"] = 100.0 * cpu / elapsed;
        state.counters["server_cpu_pct_per_player"] = 100.0 * cpu / elapsed / players;
        state.counters["server_cpu_ms_per_player_per_s"] = 1000.0 * cpu / elapsed / players;
        state.counters["server_rss_idle_kb"] = rssIdle;
        state.counters["server_rss_kb_per_player"] = (rssPlaying - rssIdle) / players;
        std::sort(streamingRss.begin(), streamingRss.end());
        if (!streamingRss.empty()) {
            state.counters["server_streaming_rss_kb_per_player_median"] =
                (streamingRss[streamingRss.size() / 2] - rssIdle) / players;
            state.counters["server_streaming_rss_kb_per_player_max"] =
                (streamingRss.back() - rssIdle) / players;
        }
        state.counters["server_peak_rss_kb_per_player"] = (rssPeak - rssIdle) / players;
        state.counters["relayed_mbit_per_s"] =
            8.0 * double(all.front()->sink.bytes) * players / elapsed / 1e6;

        all.clear();
        publisherConn.close();
        server.closeWriteChannel();
        if (!server.waitForFinished(5000)) server.kill();
    }
}

BENCHMARK(BM_ServerFanout)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Per-connection log lines would dominate what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("parlivo.*.info=false\nparlivo.*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
