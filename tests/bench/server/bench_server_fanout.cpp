// One publisher and many players, all MediaConnections of our client library in this process, against
// our server running alone in a child process on loopback and, in the same round, against nginx with
// its RTMP module on the same load (same publisher, same players, same duration). Reported per server:
// CPU while relaying and memory, per player, and whether every player received every frame.
// Memory is the servers' resident size (nginx runs as one process, master_process off) minus what it
// held before any player came: right after every player subscribed (before the first frame), sampled at
// every frame while streaming (median and largest of the samples), and the peak (VmHWM, or the largest
// sample when that is higher). CPU is the time the scheduler ran the server's threads while the frames
// went out (nanoseconds, /proc/PID/task/*/schedstat); the kernel's share of it is from utime/stime,
// which count 10 ms ticks.
//
// Streams: 10 frames/s for PARLIVO_BENCH_SECONDS (default 10).
//   screen2: screen video v2 tags, a 150 KB key frame every 2 s and 8 KB inter frames (~150 KB/s).
//   h264: a 1280x800 H.264 clip made here with ffmpeg (key frame every 2 s, ~1.2 Mbit/s), its FLV tags
//         as they are, the sequence header first.
// PARLIVO_BENCH_PLAYERS (a comma list, default "50,200"), PARLIVO_BENCH_CODECS (default "screen2,h264"),
// PARLIVO_BENCH_RUNS rounds each (default 5); a round runs both servers one after the other, the order
// alternating (PARLIVO_BENCH_PEER=none: ours alone). Each round prints a line per server; each case ends with
// the median and worst over the rounds, of the figures and of the per-round ratios ours / nginx.

#include "MediaTestTools.h"
#include "interop_nginx.h"
#include "rtmp/MediaSink.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/MediaStream.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <climits>
#include <cstdio>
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

QStringList envList(const char* name, const QString& fallback) {
    const QString v = qEnvironmentVariable(name);
    return (v.isEmpty() ? fallback : v).split(',', Qt::SkipEmptyParts);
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

// Time a process ran, in seconds, summed over its threads from the scheduler's own count (nanoseconds):
// utime and stime come in clock ticks (10 ms), which at these loads is a few dozen ticks a round.
double runSeconds(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double sum = 0;
    bool any = false;
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!f.open(QIODevice::ReadOnly)) continue;
        bool ok = false;
        const double ns = f.readAll().split(' ').value(0).toDouble(&ok);
        if (!ok) continue;
        sum += ns / 1e9;
        any = true;
    }
    return any ? sum : -1;
}

// utime + stime of a process, in seconds (with `system` set to stime alone); clock ticks, so only the
// kernel's share is taken from here.
double cpuSeconds(qint64 pid, double* system = nullptr) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = f.readAll();
    // Fields after the command name (which is in parentheses and may hold spaces).
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    if (system) *system = fields[12].toDouble() / ticks;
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

// A video tag to publish, and whether it is a picture (not a sequence header or an info frame).
struct Tag {
    quint32 timestamp = 0;
    QByteArray body;
    bool picture = true;
};

bool isPicture(const QByteArray& body) {
    if (body.isEmpty() || (uchar(body[0]) >> 4) == 5) return false;
    // AVC: only NAL unit packets are pictures.
    return (uchar(body[0]) & 0x0F) != 7 || (body.size() > 1 && body[1] == 1);
}

QByteArray screenFrame(bool key, int index) {
    QByteArray body(key ? kKeyBytes : kInterBytes, Qt::Uninitialized);
    body[0] = char(key ? 0x16 : 0x26);
    for (qsizetype i = 1; i < body.size(); ++i)
        body[i] = char((i * 31 + index * 7) & 0xFF);
    return body;
}

std::vector<Tag> screenStream(int seconds) {
    std::vector<Tag> out;
    for (int i = 0; i < seconds * kFps; ++i)
        out.push_back({quint32(i * 1000 / kFps), screenFrame(i % kKeyEvery == 0, i), true});
    return out;
}

// The H.264 clip's video tags (sequence header first), or empty with the reason on stderr.
std::vector<Tag> h264Stream(const QString& dir, int seconds) {
    const QString path = dir + "/fanout_h264.flv";
    const QStringList args{
        "-f",       "lavfi",
        "-i",       QStringLiteral("testsrc2=size=1280x800:rate=%1:duration=%2").arg(kFps).arg(seconds),
        "-c:v",     "libx264",
        "-preset",  "veryfast",
        "-pix_fmt", "yuv420p",
        "-g",       QString::number(kKeyEvery),
        "-bf",      "0",
        "-b:v",     "1200k",
        "-an",      path};
    std::fprintf(stderr, "making the H.264 clip: ffmpeg %s\n", qPrintable(args.join(' ')));
    if (!mediatest::ffmpeg(args, 300000).ok()) {
        std::fprintf(stderr, "ffmpeg could not make the H.264 clip\n");
        return {};
    }
    std::vector<Tag> out;
    for (const auto& t : mediatest::tagsOfType(mediatest::readFlvTags(path), media::FlvTagType::Video))
        out.push_back({t.timestampMs, t.body, isPicture(t.body)});
    return out;
}

class CountingSink : public MediaSink {
public:
    int pictures = 0;
    int keyPictures = 0;
    qint64 bytes = 0;
    void audioMessage(quint32, const QByteArray&) override {}
    void videoMessage(quint32, const QByteArray& body) override {
        bytes += body.size();
        if (!isPicture(body)) return;
        ++pictures;
        keyPictures += (uchar(body[0]) >> 4) == 1;
    }
};

struct Player {
    MediaConnection conn;
    std::unique_ptr<MediaStream> stream;
    CountingSink sink;
    bool playing = false;
};

// The server under test: its processes and the application URL the players and the publisher use.
class Server {
public:
    virtual ~Server() = default;
    virtual QString name() const = 0;
    virtual bool start(QString* error) = 0;
    virtual QString appUrl() const = 0;
    virtual std::vector<qint64> pids() const = 0;
    virtual void stop() = 0;

    // CPU seconds from the scheduler; `ticks` and `system` get utime + stime and stime (clock ticks).
    double cpu(double* ticks = nullptr, double* system = nullptr) const {
        double sum = 0;
        double tickSum = 0;
        double sys = 0;
        for (qint64 p : pids()) {
            double s = 0;
            sum += runSeconds(p);
            tickSum += cpuSeconds(p, &s);
            sys += s;
        }
        if (ticks) *ticks = tickSum;
        if (system) *system = sys;
        return sum;
    }
    double memory(const char* field) const {
        double sum = 0;
        for (qint64 p : pids())
            sum += memoryKb(p, field);
        return sum;
    }
};

class OurServer : public Server {
public:
    QString name() const override { return QStringLiteral("ours"); }
    bool start(QString* error) override {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        // A profiler in front of the server (PARLIVO_BENCH_SERVER_WRAPPER="heaptrack -o FILE"): its
        // figures are then the profiler's, but the load is the same.
        QStringList args = QProcess::splitCommand(qEnvironmentVariable("PARLIVO_BENCH_SERVER_WRAPPER"));
        args << QStringLiteral(PARLIVO_BENCH_SERVER) << QStringLiteral("0");
        process_.start(args.takeFirst(), args);
        const bool started =
            process_.waitForStarted(10000) && waitFor(
                                                  [&] {
                                                      while (process_.canReadLine()) {
                                                          const QByteArray l = process_.readLine();
                                                          if (l.startsWith("PORT "))
                                                              port_ = quint16(l.mid(5).trimmed().toUInt());
                                                      }
                                                      return port_ != 0;
                                                  },
                                                  30000);
        if (!started) *error = QStringLiteral("our server did not start");
        return started;
    }
    QString appUrl() const override { return QStringLiteral("rtmp://127.0.0.1:%1/live").arg(port_); }
    std::vector<qint64> pids() const override { return {process_.processId()}; }
    void stop() override {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
    }

private:
    QProcess process_;
    quint16 port_ = 0;
};

class NginxServer : public Server {
public:
    explicit NginxServer(int players) {
        nginx_.setWorkerConnections(players + 64);
        nginx_.setLogLevel(QStringLiteral("warn"));
    }
    QString name() const override { return QStringLiteral("nginx"); }
    bool start(QString* error) override {
        if (nginx_.start()) return true;
        *error = nginx_.error();
        return false;
    }
    QString appUrl() const override { return nginx_.liveUrl(); }
    std::vector<qint64> pids() const override { return {nginx_.pid()}; }
    void stop() override { nginx_.stop(); }

private:
    interop::NginxRtmp nginx_;
};

struct Figures {
    bool ok = false;
    QString error;
    double subscribedKbPerPlayer = 0;
    double streamingKbPerPlayer = 0; // median of the samples while streaming
    double streamingMaxKbPerPlayer = 0;
    double peakKbPerPlayer = 0;
    double cpuMsPerPlayerPerS = 0;
    double systemShare = 0; // of that CPU, the part spent in the kernel
    int picturesSent = 0;
    int minPictures = 0;
    int playersWithEveryPicture = 0;
    double mbitPerS = 0;
};

Figures runOnce(Server& server, int players, const std::vector<Tag>& tags) {
    Figures f;
    if (!server.start(&f.error)) return f;
    const double idle = server.memory("VmRSS:");
    const QString url = server.appUrl();

    std::vector<std::unique_ptr<Player>> all;
    for (int i = 0; i < players; ++i) {
        auto p = std::make_unique<Player>();
        Player* raw = p.get();
        raw->stream = std::make_unique<MediaStream>(&raw->conn);
        raw->stream->setSink(&raw->sink);
        QObject::connect(raw->stream.get(), &MediaStream::status, [raw](const QVariantMap& m) {
            if (status::code(m) == status::kPlayStart) raw->playing = true;
        });
        raw->conn.connect(url);
        raw->stream->play(QStringLiteral("desktop"), MediaStream::kPlayLiveOnly);
        all.push_back(std::move(p));
    }
    auto finish = [&](const QString& error) {
        f.error = error;
        all.clear();
        server.stop();
        return f;
    };
    if (!waitFor(
            [&] { return std::all_of(all.begin(), all.end(), [](const auto& p) { return p->playing; }); },
            60000))
        return finish(QStringLiteral("not every player got Play.Start"));

    MediaConnection publisherConn;
    bool published = false;
    MediaStream publisher(&publisherConn);
    QObject::connect(&publisher, &MediaStream::status, [&](const QVariantMap& m) {
        if (status::code(m) == status::kPublishStart) published = true;
    });
    publisherConn.connect(url);
    publisher.publish(QStringLiteral("desktop"));
    if (!waitFor([&] { return published; }, 20000))
        return finish(QStringLiteral("the publisher did not get Publish.Start"));
    publisher.sendMetaData(QVariantMap{{"width", 1280}, {"height", 800}, {"framerate", kFps}});

    const double subscribed = server.memory("VmRSS:");
    double ticksBefore = 0;
    double systemBefore = 0;
    const double cpuBefore = server.cpu(&ticksBefore, &systemBefore);
    QElapsedTimer wall;
    wall.start();
    f.picturesSent = int(std::count_if(tags.begin(), tags.end(), [](const Tag& t) { return t.picture; }));
    size_t next = 0;
    std::vector<double> streaming;
    // Tags before the first picture (the sequence header) go at once; then one picture per tick.
    auto sendUpToPicture = [&] {
        while (next < tags.size()) {
            const Tag& t = tags[next++];
            publisher.sendVideo(t.timestamp, t.body);
            if (t.picture) break;
        }
    };
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(1000 / kFps);
    int ticks = 0;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        sendUpToPicture();
        // What the server holds while it relays: sampled every frame, after the first key frame.
        if (ticks++ > 0) streaming.push_back(server.memory("VmRSS:"));
        if (next >= tags.size()) pace.stop();
    });
    pace.start();
    const int seconds = int(tags.back().timestamp / 1000) + 1;
    waitFor([&] { return next >= tags.size(); }, (seconds + 30) * 1000);
    waitFor(
        [&] {
            return std::all_of(all.begin(), all.end(),
                               [&](const auto& p) { return p->sink.pictures >= f.picturesSent; });
        },
        30000);
    const double elapsed = wall.elapsed() / 1000.0;
    double ticksAfter = 0;
    double systemAfter = 0;
    const double cpu = server.cpu(&ticksAfter, &systemAfter) - cpuBefore;
    const double tickCpu = ticksAfter - ticksBefore;
    const double peak = server.memory("VmHWM:");

    f.minPictures = INT_MAX;
    for (const auto& p : all) {
        f.minPictures = std::min(f.minPictures, p->sink.pictures);
        f.playersWithEveryPicture += p->sink.pictures == f.picturesSent;
    }
    f.subscribedKbPerPlayer = (subscribed - idle) / players;
    std::sort(streaming.begin(), streaming.end());
    if (!streaming.empty()) {
        f.streamingKbPerPlayer = (streaming[streaming.size() / 2] - idle) / players;
        f.streamingMaxKbPerPlayer = (streaming.back() - idle) / players;
    }
    // VmHWM as the system keeps it can lag behind a sample just read: the larger of the two.
    f.peakKbPerPlayer = (std::max(peak, streaming.empty() ? 0.0 : streaming.back()) - idle) / players;
    f.cpuMsPerPlayerPerS = 1000.0 * cpu / elapsed / players;
    f.systemShare = tickCpu > 0 ? (systemAfter - systemBefore) / tickCpu : 0;
    f.mbitPerS = 8.0 * double(all.front()->sink.bytes) * players / elapsed / 1e6;
    f.ok = true;
    all.clear();
    publisherConn.close();
    server.stop();
    return f;
}

void printFigures(const char* who, int round, const Figures& f) {
    if (!f.ok) {
        std::printf("  round %d %-5s FAILED: %s\n", round, who, qPrintable(f.error));
        return;
    }
    std::printf("  round %d %-5s subscribed %6.1f  streaming %6.1f (max %6.1f)  peak %6.1f KB/player  cpu "
                "%.3f ms/player/s (%.0f%% kernel)  pictures %d/%d min, %d players with all  %.0f Mbit/s\n",
                round, who, f.subscribedKbPerPlayer, f.streamingKbPerPlayer, f.streamingMaxKbPerPlayer,
                f.peakKbPerPlayer, f.cpuMsPerPlayerPerS, 100 * f.systemShare, f.minPictures, f.picturesSent,
                f.playersWithEveryPicture, f.mbitPerS);
    std::fflush(stdout);
}

struct Spread {
    double median = 0;
    double worst = 0;
};
// Worst is the largest: every figure here is a cost.
Spread spread(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.back()};
}

void BM_ServerFanout(benchmark::State& state, QString codec, int players, const std::vector<Tag>* tags) {
    const int runs = envInt("PARLIVO_BENCH_RUNS", 5);
    for (auto _ : state) {
        std::printf("%s, %d players, 1 publisher, %zu video tags, %d rounds\n", qPrintable(codec), players,
                    tags->size(), runs);
        std::vector<Figures> ours, peer;
        double elapsed = 0;
        for (int round = 1; round <= runs; ++round) {
            QElapsedTimer t;
            t.start();
            OurServer a;
            NginxServer b(players);
            // Alternating which goes first keeps a drift of the machine's load out of the ratio.
            if (qEnvironmentVariable("PARLIVO_BENCH_PEER") == QLatin1String("none")) {
                ours.push_back(runOnce(a, players, *tags));
                peer.push_back({});
            } else if (round % 2) {
                ours.push_back(runOnce(a, players, *tags));
                peer.push_back(runOnce(b, players, *tags));
            } else {
                peer.push_back(runOnce(b, players, *tags));
                ours.push_back(runOnce(a, players, *tags));
            }
            printFigures("ours", round, ours.back());
            printFigures("nginx", round, peer.back());
            elapsed += t.elapsed() / 1000.0;
        }
        state.SetIterationTime(elapsed);

        const auto column = [](const std::vector<Figures>& v, double Figures::*m) {
            std::vector<double> out;
            for (const Figures& f : v)
                if (f.ok) out.push_back(f.*m);
            return out;
        };
        const auto ratio = [&](double Figures::*m) {
            std::vector<double> out;
            for (size_t i = 0; i < ours.size(); ++i)
                if (ours[i].ok && peer[i].ok && peer[i].*m > 0) out.push_back(ours[i].*m / (peer[i].*m));
            return out;
        };
        const struct {
            const char* label;
            const char* key;
            double Figures::*member;
        } rows[] = {
            {"streaming KB/player (median of samples)", "streaming_kb_per_player",
             &Figures::streamingKbPerPlayer},
            {"streaming KB/player (largest sample)", "streaming_max_kb_per_player",
             &Figures::streamingMaxKbPerPlayer},
            {"peak KB/player", "peak_kb_per_player", &Figures::peakKbPerPlayer},
            {"subscribed KB/player", "subscribed_kb_per_player", &Figures::subscribedKbPerPlayer},
            {"CPU ms/player/s", "cpu_ms_per_player_per_s", &Figures::cpuMsPerPlayerPerS},
        };
        std::printf("%s, %d players: median / worst over %d rounds\n", qPrintable(codec), players, runs);
        std::printf("  %-42s %17s %17s %17s\n", "", "ours", "nginx", "ours/nginx");
        for (const auto& r : rows) {
            const Spread o = spread(column(ours, r.member));
            const Spread p = spread(column(peer, r.member));
            const Spread q = spread(ratio(r.member));
            std::printf("  %-42s %8.2f /%7.2f %8.2f /%7.2f %8.2f /%7.2f\n", r.label, o.median, o.worst,
                        p.median, p.worst, q.median, q.worst);
            state.counters[std::string("ours_") + r.key] = o.median;
            state.counters[std::string("nginx_") + r.key] = p.median;
            state.counters[std::string("ratio_") + r.key] = q.median;
            state.counters[std::string("ratio_") + r.key + "_worst"] = q.worst;
        }
        const auto allFrames = [](const std::vector<Figures>& v, int players) {
            return std::all_of(v.begin(), v.end(), [&](const Figures& f) {
                return f.ok && f.playersWithEveryPicture == players;
            });
        };
        const bool oursAll = allFrames(ours, players);
        const bool peerAll = allFrames(peer, players);
        std::printf("  every player got every picture in every round: ours %s, nginx %s\n",
                    oursAll ? "yes" : "NO", peerAll ? "yes" : "NO");
        std::fflush(stdout);
        state.counters["ours_all_frames_delivered"] = oursAll;
        state.counters["nginx_all_frames_delivered"] = peerAll;
        if (!std::all_of(ours.begin(), ours.end(), [](const Figures& f) { return f.ok; }) ||
            !std::all_of(peer.begin(), peer.end(), [](const Figures& f) { return f.ok; }))
            state.SkipWithError("a round failed (see its line)");
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Per-connection log lines would dominate what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("parlivo.*.info=false\nparlivo.*.debug=false"));
    benchmark::Initialize(&argc, argv);
    if (interop::NginxRtmp::modulePath().isEmpty() ||
        interop::findProgram(QStringLiteral("nginx")).isEmpty()) {
        std::fprintf(
            stderr,
            "bench_server_fanout: nginx with the RTMP module is not installed (scripts/setup-deps)\n");
        return 1;
    }
    const int seconds = envInt("PARLIVO_BENCH_SECONDS", 10);
    QTemporaryDir dir;
    std::vector<std::pair<QString, std::vector<Tag>>> streams;
    for (const QString& codec : envList("PARLIVO_BENCH_CODECS", QStringLiteral("screen2,h264"))) {
        std::vector<Tag> tags = codec == QLatin1String("h264")      ? h264Stream(dir.path(), seconds)
                                : codec == QLatin1String("screen2") ? screenStream(seconds)
                                                                    : std::vector<Tag>{};
        if (tags.empty()) {
            std::fprintf(stderr, "bench_server_fanout: no stream for codec %s (screen2, h264)\n",
                         qPrintable(codec));
            return 1;
        }
        streams.emplace_back(codec, std::move(tags));
    }
    for (const auto& [codec, tags] : streams) {
        for (const QString& n : envList("PARLIVO_BENCH_PLAYERS", QStringLiteral("50,200"))) {
            const int players = n.toInt();
            if (players <= 0) continue;
            benchmark::RegisterBenchmark(qPrintable(QStringLiteral("fanout/%1/%2").arg(codec).arg(players)),
                                         BM_ServerFanout, codec, players, &tags)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
