// Launch to first picture. A local meeting service whose built-in presenter shares the screen (a looped
// file); then, in rounds:
//   app     parlivo-join --watch with a parlivo: link (offscreen): the lookup, the join and the shared
//           screen's first decoded picture, from its closing line ("firstPicture"). Its own figure
//           counts from its launch mark in main(); the time from the process's start to that mark
//           (loading the libraries) is added, read from the first event line's arrival and its clock.
//   ffplay  straight to the stream (-fflags nobuffer -flags low_delay as in bench_latency; and tuned for
//           start-up: -flags low_delay -probesize 4096 -analyzeduration 100000), SDL's dummy video
//           driver: from the process's start
//           to the return of its first SDL_RenderPresent (present_probe.c, preloaded).
// The three take turns going first. Prints each round, then median and worst of each and of the ratios
// round by round. Goal: app <= 0.7x ffplay.
//
//   bench_startup [--runs N] [--codec h264|flashsv2]     defaults: 7 rounds, h264

#include "BarCode.h"
#include "Children.h"
#include "Figures.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using benchchild::Child;

struct Line {
    std::int64_t arrivalUs;
    QByteArray text;
};

// Reads the child's output line by line, stamping each line when it arrives.
void readLines(int fd, std::vector<Line>* lines, std::mutex* lock) {
    QByteArray pending;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return;
        const std::int64_t t = barcode::nowUs();
        pending.append(buf, int(n));
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            std::lock_guard<std::mutex> g(*lock);
            lines->push_back({t, pending.left(nl)});
            pending.remove(0, nl + 1);
        }
    }
}

using benchfig::medianOf;
using benchfig::worstOf;

struct AppFigures {
    double ownMs = NAN;       // the app's own line: since its launch mark
    double fromSpawnMs = NAN; // from the process's start
    double lookupMs = NAN;    // since the lookup answer
};

AppFigures runApp(int webPort, const std::string& work) {
    benchchild::SpawnOptions o;
    o.pipeStdout = true;
    o.stderrFile = work + "/join.err";
    o.env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + work + "/home",
             "XDG_CONFIG_HOME=" + work + "/home/config", "XDG_DATA_HOME=" + work + "/home/data",
             "PULSE_SERVER=unix:/nonexistent/pulse"};
    std::vector<Line> lines;
    std::mutex lock;
    const std::int64_t spawnUs = barcode::nowUs();
    Child join = benchchild::spawn({PARLIVO_JOIN_EXE, "--web-api-url",
                                    "http://127.0.0.1:" + std::to_string(webPort), "--seconds", "3",
                                    "--watch", "parlivo:attendeeName=Bench%20Attendee&meetingLookupID=5"},
                                   o);
    AppFigures f;
    if (join.pid < 0) return f;
    std::thread reader(readLines, join.stdoutFd, &lines, &lock);
    benchchild::waitFor(join, 20000);
    benchchild::stop(join); // closes the pipe if it still runs
    reader.join();
    double launchUs = NAN;
    for (const Line& l : lines) {
        const QJsonObject o = QJsonDocument::fromJson(l.text).object();
        if (std::isnan(launchUs) && o.contains(QLatin1String("t")))
            launchUs = double(l.arrivalUs) - o.value(QLatin1String("t")).toDouble() * 1000.0;
        if (o.value(QLatin1String("summary")).toBool()) {
            const QJsonObject first =
                o.value(QLatin1String("video")).toObject().value(QLatin1String("firstPicture")).toObject();
            if (first.contains(QLatin1String("sinceLaunchMs"))) {
                f.ownMs = first.value(QLatin1String("sinceLaunchMs")).toDouble();
                f.lookupMs = first.value(QLatin1String("sinceLookupAnswerMs")).toDouble();
            }
        }
    }
    // the event clock starts at the launch mark; a line arrives a little after it was stamped, so this
    // start-up share is, if anything, too large
    if (!std::isnan(launchUs) && !std::isnan(f.ownMs))
        f.fromSpawnMs = (launchUs - double(spawnUs)) / 1000.0 + f.ownMs;
    return f;
}

double runFfplay(const std::string& url, const std::vector<std::string>& options, const std::string& work) {
    const std::string log = work + "/present.txt";
    std::remove(log.c_str());
    benchchild::SpawnOptions o;
    o.stderrFile = work + "/ffplay.err";
    o.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
             "LD_PRELOAD=" + std::string(PARLIVO_PRESENT_PROBE), "PARLIVO_PRESENT_LOG=" + log};
    const std::int64_t spawnUs = barcode::nowUs();
    std::vector<std::string> args{"ffplay", "-hide_banner", "-loglevel", "error", "-nostats"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-an", url});
    Child ffplay = benchchild::spawn(args, o);
    if (ffplay.pid < 0) return NAN;
    double ms = NAN;
    // the probe's stamp is the figure; reading its file later costs nothing measured
    for (int i = 0; i < 4000 && std::isnan(ms); ++i) {
        const std::string text = benchchild::readFile(log);
        const std::size_t end = text.find('\n');
        if (end != std::string::npos)
            ms = double(std::stoll(text.substr(0, end)) - spawnUs) / 1000.0;
        else if (benchchild::waitFor(ffplay, 5) >= 0)
            break;
    }
    benchchild::stop(ffplay);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 7;
    std::string codec = "h264";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--codec") == 0) codec = argv[i + 1];
    }
    if (codec != "h264" && codec != "flashsv2") return 2;
    if (benchchild::findProgram("ffplay").empty()) {
        std::fprintf(stderr, "ffplay is not installed (scripts/setup-deps)\n");
        return 2;
    }
    char tmpl[] = "/tmp/parlivo-bench-startup-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) return 2;
    const std::string work = dir;
    const std::string config = work + "/config.json";
    {
        const QByteArray json =
            QStringLiteral(R"({
          "media": {"rtmpPort": 0, "rtmptPort": 0},
          "web": {"port": 0},
          "admin": {"port": 0, "token": "bench-startup-admin-token"},
          "meetings": [
            {"directory": "/bench/room", "lookups": [{"id": "5"}], "moderatorPin": "bench-mpin-7c2e",
             "presenter": {"flv": "%1/screen-%2.flv", "autoStart": true, "width": 1280, "height": 800},
             "settings": {"desktopStream": "desktop", "meetingName": "Start-up bench"}}
          ]
        })")
                .arg(QStringLiteral(PARLIVO_DEMO_MEDIA_DIR), QString::fromStdString(codec))
                .toUtf8();
        FILE* f = std::fopen(config.c_str(), "w");
        if (!f || std::fwrite(json.constData(), 1, size_t(json.size()), f) != size_t(json.size())) return 2;
        std::fclose(f);
    }
    benchchild::SpawnOptions so;
    so.pipeStdout = true;
    so.stderrFile = work + "/service.err";
    Child service = benchchild::spawn({PARLIVO_SERVICE_EXE, "--config", config}, so);
    std::vector<Line> serviceLines;
    std::mutex serviceLock;
    std::thread serviceReader(readLines, service.stdoutFd, &serviceLines, &serviceLock);
    int rtmpPort = 0;
    int webPort = 0;
    for (int i = 0; i < 3000 && !rtmpPort; ++i) {
        {
            std::lock_guard<std::mutex> g(serviceLock);
            for (const Line& l : serviceLines) {
                const QJsonObject o = QJsonDocument::fromJson(l.text).object();
                if (o.value(QLatin1String("event")) == QLatin1String("ready")) {
                    rtmpPort = o.value(QLatin1String("rtmp")).toInt();
                    webPort = o.value(QLatin1String("web")).toInt();
                }
            }
        }
        if (!rtmpPort && benchchild::waitFor(service, 5) >= 0) break;
    }
    if (!rtmpPort || !webPort) {
        std::fprintf(stderr, "the service did not become ready: %s\n",
                     benchchild::readFile(work + "/service.err").c_str());
        benchchild::stop(service);
        serviceReader.join();
        return 1;
    }
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(rtmpPort) + "/bench/room/desktop";
    // the presenter is sharing before anyone comes
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("launch to first picture, %s presenter, %d rounds\n", codec.c_str(), runs);
    // ffplay as the latency benchmark runs it, and tuned for start-up: a short analysis (its 0 means the
    // default 5 s; a probe size below the first packets fails on this stream), and without "nobuffer",
    // which throws away what was read while analysing (here: the key frame the server sends a newcomer)
    const std::vector<std::string> asForLatency{"-fflags", "nobuffer", "-flags", "low_delay"};
    const std::vector<std::string> tuned{"-flags", "low_delay",        "-probesize",
                                         "4096",   "-analyzeduration", "100000"};
    std::vector<double> own, fromSpawn, lookup, plain, fast, plainRatios, fastRatios;
    int failures = 0;
    for (int run = 1; run <= runs; ++run) {
        AppFigures app;
        double ffplay = NAN;
        double ffplayTuned = NAN;
        // each of the three goes first, second and third in turn
        for (int k = 0; k < 3; ++k) {
            switch ((run + k) % 3) {
            case 0:
                app = runApp(webPort, work);
                break;
            case 1:
                ffplay = runFfplay(url, asForLatency, work);
                break;
            default:
                ffplayTuned = runFfplay(url, tuned, work);
                break;
            }
        }
        if (std::isnan(app.fromSpawnMs) || std::isnan(ffplay) || std::isnan(ffplayTuned)) {
            std::printf("  round %d: no figures (app %.1f ms, ffplay %.1f ms, tuned %.1f ms; see %s)\n", run,
                        app.fromSpawnMs, ffplay, ffplayTuned, work.c_str());
            ++failures;
            continue;
        }
        own.push_back(app.ownMs);
        fromSpawn.push_back(app.fromSpawnMs);
        lookup.push_back(app.lookupMs);
        plain.push_back(ffplay);
        fast.push_back(ffplayTuned);
        plainRatios.push_back(app.fromSpawnMs / ffplay);
        fastRatios.push_back(app.fromSpawnMs / ffplayTuned);
        std::printf(
            "  round %d: app %.1f ms from process start (its own line: %.0f ms since launch, %.0f ms since "
            "the lookup answer)  ffplay %.1f ms  ffplay tuned %.1f ms  app/ffplay %.3fx  app/tuned %.3fx\n",
            run, app.fromSpawnMs, app.ownMs, app.lookupMs, ffplay, ffplayTuned, plainRatios.back(),
            fastRatios.back());
        std::fflush(stdout);
    }
    std::printf(
        "median / worst: app from process start %.1f / %.1f ms, app's own line %.1f / %.1f ms (since the "
        "lookup answer %.1f / %.1f), ffplay %.1f / %.1f ms, ffplay tuned %.1f / %.1f ms\n",
        medianOf(fromSpawn), worstOf(fromSpawn), medianOf(own), worstOf(own), medianOf(lookup),
        worstOf(lookup), medianOf(plain), worstOf(plain), medianOf(fast), worstOf(fast));
    std::printf(
        "round by round, app from process start: app/ffplay median %.3fx worst %.3fx; app/ffplay tuned "
        "median %.3fx worst %.3fx (goal <= 0.7x); rounds %zu\n",
        medianOf(plainRatios), worstOf(plainRatios), medianOf(fastRatios), worstOf(fastRatios),
        plainRatios.size());
    benchchild::stop(service);
    serviceReader.join();
    if (failures == 0) std::filesystem::remove_all(work); // else kept for its logs
    return failures ? 1 : 0;
}
