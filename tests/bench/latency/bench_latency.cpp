// Latency of the shared screen, glass to glass on loopback: a publisher draws each picture's capture
// time into it as a bar code (BarCode.h) and publishes it through ffmpeg (screen video v2, then H.264)
// to the project's RTMP server; four viewers watch the same stream at the same moment and stamp each
// picture's arrival on the same clock:
//   app     this program again (--viewer): the client stack of the app (MediaConnection, MediaStream,
//           VideoDecoder), offscreen; the arrival is the decoder's hand-off to the surface (frameChanged);
//   ffplay  -fflags nobuffer -flags low_delay, SDL's dummy video driver; the arrival is the return of
//           SDL_RenderPresent for the picture (present_probe.c, preloaded), after ffplay's own pacing;
//   bare    FFmpeg's decoder (libavcodec, one thread, low delay) fed each message on arrival from the same
//           client connection as the app (--bare-viewer); the arrival is the decoder's output picture;
//   ffmpeg  for reference, the ffmpeg program decoding the stream (-fflags nobuffer -flags low_delay), the
//           bar row read from its output pipe. It trails the bare decode by about one picture interval
//           whatever its options (-rtmp_buffer 0, -threads 1, a small probe did not change it), as if its
//           reading waited for the next message: so it is not taken as the bare decode.
// Per codec and run: median and worst latency of each (ms, every picture stamped in the measured
// window), app/ffplay and app - bare of the medians. Then the same over all runs.
//
//   bench_latency [--runs N] [--seconds S] [--fps F]      defaults: 5 runs, 8 s measured, 30 fps
//
// Goal: app <= bare + 3 ms and app <= 0.6x ffplay, for both codecs.

#include "BarCode.h"
#include "Children.h"
#include "Figures.h"

#include "media/VideoDecoder.h"
#include "rtmp/StatusCodes.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/client/MediaStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using benchchild::Child;

// ---- the app's viewer (a child process) ----

int runViewer(int argc, char** argv) {
    if (argc < 4) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString url = QString::fromUtf8(argv[2]);
    const QString name = QString::fromUtf8(argv[3]);
    rtmp::MediaConnection connection;
    rtmp::MediaStream* stream = nullptr;
    QObject::connect(&connection, &rtmp::MediaConnection::status, &app, [&](const QVariantMap& info) {
        if (rtmp::status::code(info) != QLatin1String(rtmp::status::kConnectSuccess) || stream) return;
        stream = new rtmp::MediaStream(&connection, &app);
        stream->setBufferTime(0); // the meeting screen's default
        auto* decoder = new media::VideoDecoder(stream);
        stream->setSink(decoder);
        QObject::connect(decoder, &media::VideoFrameSource::frameChanged, decoder, [decoder] {
            const std::int64_t t = barcode::nowUs();
            QImage frame = decoder->currentFrame();
            if (frame.isNull() || frame.height() <= barcode::kRowHeight / 2) return;
            if (frame.format() != QImage::Format_RGB32 && frame.format() != QImage::Format_ARGB32 &&
                frame.format() != QImage::Format_ARGB32_Premultiplied)
                frame = frame.copy(0, barcode::kRowHeight / 2, frame.width(), 1)
                            .convertToFormat(QImage::Format_RGB32);
            const int line = frame.height() == 1 ? 0 : barcode::kRowHeight / 2;
            const std::string out =
                barcode::record(t, barcode::sample(frame.constScanLine(line), frame.width(), 4, 1));
            std::fwrite(out.data(), 1, out.size(), stdout);
            std::fflush(stdout);
        });
        stream->play(name);
    });
    connection.connect(url);
    return app.exec();
}

// ---- the bare decode (a child process): FFmpeg's decoder fed each message as it arrives ----

// The same stream from the same client connection as the app, but each video message goes straight
// into libavcodec on the receiving thread, and the picture's bar row is read from the decoder's own
// output (no conversion, no hand-off between threads).
class BareSink : public rtmp::MediaSink {
public:
    ~BareSink() override {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
    }
    void audioMessage(quint32, const QByteArray&) override {}
    void videoMessage(quint32 timestampMs, const QByteArray& body) override {
        if (body.size() < 2) return;
        const int codecId = quint8(body[0]) & 0x0f;
        const bool key = (quint8(body[0]) >> 4) == 1;
        if (codecId == 7) { // AVC: packet type, composition time, then NAL units or the configuration
            if (body.size() < 5) return;
            const int type = quint8(body[1]);
            const QByteArray payload = body.mid(5);
            if (type == 0) {
                open(AV_CODEC_ID_H264, payload);
                return;
            }
            if (type == 1) decode(payload, timestampMs, key);
            return;
        }
        if (codecId == 6) { // screen video v2: the whole body after the header byte
            if (!codec_) open(AV_CODEC_ID_FLASHSV2, {});
            decode(body.mid(1), timestampMs, key);
        }
    }

private:
    void open(AVCodecID id, const QByteArray& extradata) {
        avcodec_free_context(&codec_);
        const AVCodec* c = avcodec_find_decoder(id);
        if (!c) return;
        codec_ = avcodec_alloc_context3(c);
        codec_->thread_count = 1;
        codec_->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (!extradata.isEmpty()) {
            codec_->extradata =
                static_cast<uint8_t*>(av_mallocz(size_t(extradata.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
            std::memcpy(codec_->extradata, extradata.constData(), size_t(extradata.size()));
            codec_->extradata_size = int(extradata.size());
        }
        if (avcodec_open2(codec_, c, nullptr) < 0) avcodec_free_context(&codec_);
        if (!packet_) packet_ = av_packet_alloc();
        if (!frame_) frame_ = av_frame_alloc();
    }
    void decode(const QByteArray& data, quint32 timestampMs, bool key) {
        if (!codec_ || data.isEmpty()) return;
        if (av_new_packet(packet_, int(data.size())) < 0) return;
        std::memcpy(packet_->data, data.constData(), size_t(data.size()));
        packet_->pts = packet_->dts = timestampMs;
        if (key) packet_->flags |= AV_PKT_FLAG_KEY;
        const int sent = avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        if (sent < 0) {
            if (++errors_ <= 5) std::fprintf(stderr, "decode error %d\n", sent);
            return;
        }
        for (;;) {
            const int got = avcodec_receive_frame(codec_, frame_);
            if (got == AVERROR(EAGAIN)) break;
            if (got < 0) {
                if (++errors_ <= 5) std::fprintf(stderr, "decode error %d\n", got);
                break;
            }
            const std::int64_t t = barcode::nowUs();
            const int line = barcode::kRowHeight / 2;
            if (frame_->height > line) {
                // planar YUV: the luma plane; packed BGR24 (screen video): its green byte
                const bool packed = frame_->format == AV_PIX_FMT_BGR24;
                const std::string out = barcode::record(
                    t, barcode::sample(frame_->data[0] + std::ptrdiff_t(line) * frame_->linesize[0],
                                       frame_->width, packed ? 3 : 1, packed ? 1 : 0));
                std::fwrite(out.data(), 1, out.size(), stdout);
                std::fflush(stdout);
            }
            av_frame_unref(frame_);
        }
    }

    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int errors_ = 0;
};

int runBareViewer(int argc, char** argv) {
    if (argc < 4) return 2;
    QCoreApplication app(argc, argv);
    const QString url = QString::fromUtf8(argv[2]);
    const QString name = QString::fromUtf8(argv[3]);
    rtmp::MediaConnection connection;
    rtmp::MediaStream* stream = nullptr;
    BareSink sink;
    QObject::connect(&connection, &rtmp::MediaConnection::status, &app, [&](const QVariantMap& info) {
        if (rtmp::status::code(info) != QLatin1String(rtmp::status::kConnectSuccess) || stream) return;
        stream = new rtmp::MediaStream(&connection, &app);
        stream->setBufferTime(0);
        stream->setSink(&sink);
        stream->play(name);
    });
    connection.connect(url);
    const int code = app.exec();
    if (stream) stream->setSink(nullptr);
    return code;
}

// ---- the publisher ----

struct Publisher {
    Child ffmpeg;
    std::thread thread;
    std::atomic<bool> failed{false};
    std::atomic<bool> stop{false};
    std::int64_t firstUs = 0;
    std::int64_t lastUs = 0;
    int frames = 0;
};

// Draws and writes pictures at `fps` into ffmpeg's input until told to stop; each one's stamp is taken
// just before it is drawn. A square moves over a fixed pattern, so both codecs have more than the bar
// to send.
void publish(Publisher* p, int fps) {
    const int w = barcode::kWidth;
    const int h = barcode::kHeight;
    std::vector<std::uint8_t> background(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = &background[(std::size_t(y) * w + x) * 4];
            const bool check = ((x / 40) + (y / 40)) % 2;
            px[0] = std::uint8_t(check ? 200 : 60 + x % 64);
            px[1] = std::uint8_t(check ? 180 : 90 + y % 64);
            px[2] = std::uint8_t(check ? 160 : 120);
            px[3] = 255;
        }
    std::vector<std::uint8_t> picture = background;
    const std::int64_t start = barcode::nowUs();
    const std::int64_t interval = 1000000 / fps;
    int squareX = 0;
    for (int i = 0; !p->stop; ++i) {
        const std::int64_t due = start + i * interval;
        const std::int64_t wait = due - barcode::nowUs();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
        const std::int64_t stamp = barcode::nowUs();
        // the square's old place back from the pattern, then the square at its new place
        const int size = 160;
        const int top = 200;
        for (int y = top; y < top + size; ++y)
            std::memcpy(&picture[(std::size_t(y) * w + squareX) * 4],
                        &background[(std::size_t(y) * w + squareX) * 4], std::size_t(size) * 4);
        squareX = (squareX + 12) % (w - size);
        for (int y = top; y < top + size; ++y)
            for (int x = squareX; x < squareX + size; ++x) {
                std::uint8_t* px = &picture[(std::size_t(y) * w + x) * 4];
                px[0] = 20;
                px[1] = std::uint8_t(40 + i % 200);
                px[2] = 230;
            }
        barcode::draw(picture.data(), std::uint32_t(stamp));
        std::size_t done = 0;
        while (done < picture.size()) {
            const ssize_t n = ::write(p->ffmpeg.stdinFd, picture.data() + done, picture.size() - done);
            if (n <= 0) {
                p->failed = true;
                return;
            }
            done += std::size_t(n);
        }
        if (i == 0) p->firstUs = stamp;
        p->lastUs = stamp;
        ++p->frames;
    }
}

std::vector<std::string> publisherArgs(const std::string& codec, int fps, const std::string& url) {
    std::vector<std::string> a{"ffmpeg",
                               "-nostdin",
                               "-hide_banner",
                               "-loglevel",
                               "error",
                               "-f",
                               "rawvideo",
                               "-pix_fmt",
                               "bgra",
                               "-s",
                               std::to_string(barcode::kWidth) + "x" + std::to_string(barcode::kHeight),
                               "-framerate",
                               std::to_string(fps),
                               "-i",
                               "pipe:0"};
    if (codec == "flashsv2")
        a.insert(a.end(), {"-c:v", "flashsv2", "-pix_fmt", "bgr24", "-g", std::to_string(fps)});
    else
        a.insert(a.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-pix_fmt",
                           "yuv420p", "-g", std::to_string(fps)});
    a.insert(a.end(), {"-flush_packets", "1", "-f", "flv", url});
    return a;
}

// ---- the bare decode: ffmpeg's output pipe, read as it comes ----

void readBare(int fd, std::vector<std::string>* records, std::atomic<int>* count) {
    const std::size_t frameBytes = std::size_t(barcode::kWidth) * barcode::kRowHeight;
    std::vector<std::uint8_t> frame(frameBytes);
    for (;;) {
        std::size_t got = 0;
        while (got < frameBytes) {
            const ssize_t n = ::read(fd, frame.data() + got, frameBytes - got);
            if (n <= 0) return;
            got += std::size_t(n);
        }
        const std::int64_t t = barcode::nowUs();
        records->push_back(
            barcode::record(t, barcode::sample(&frame[std::size_t(barcode::kRowHeight / 2) * barcode::kWidth],
                                               barcode::kWidth, 1, 0)));
        ++*count;
    }
}

// ---- figures ----

struct Latencies {
    std::vector<double> ms; // one per picture stamped in the window, first arrival
    int unreadable = 0;
    double median() const {
        if (ms.empty()) return NAN;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    }
    double worst() const { return ms.empty() ? NAN : *std::max_element(ms.begin(), ms.end()); }
};

Latencies latencies(const std::string& records, std::int64_t fromUs, std::int64_t toUs) {
    Latencies out;
    std::map<std::uint32_t, double> first;
    std::istringstream lines(records);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        long long t = 0;
        if (!(fields >> t)) continue;
        std::vector<int> levels;
        int v = 0;
        while (fields >> v)
            levels.push_back(v);
        const auto stamp = barcode::decode(levels);
        if (!stamp) {
            ++out.unreadable;
            continue;
        }
        // the stamp's full time: the window is far shorter than the 71 minutes the stamp wraps in
        const std::int64_t captured = std::int64_t(t) - std::int64_t(barcode::lateMs(t, *stamp) * 1000.0);
        if (captured < fromUs || captured > toUs) continue;
        if (!first.count(*stamp)) first[*stamp] = barcode::lateMs(t, *stamp);
    }
    for (const auto& [stamp, ms] : first)
        out.ms.push_back(ms);
    return out;
}

using benchfig::medianOf;
using benchfig::worstOf;

struct RunFigures {
    Latencies app, ffplay, bare, ffmpeg;
    int published = 0;
};

std::string temporaryDir() {
    char tmpl[] = "/tmp/parlivo-bench-latency-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

std::optional<RunFigures> runOnce(const std::string& self, const std::string& probe, int port,
                                  const std::string& codec, int run, double seconds, int fps,
                                  const std::string& work) {
    const std::string name = "latency-" + codec + "-" + std::to_string(run);
    const std::string app = "rtmp://127.0.0.1:" + std::to_string(port) + "/live";
    const std::string url = app + "/" + name;
    Publisher pub;
    benchchild::SpawnOptions po;
    po.pipeStdin = true;
    po.stderrFile = work + "/publisher.err";
    pub.ffmpeg = benchchild::spawn(publisherArgs(codec, fps, url), po);
    if (pub.ffmpeg.pid < 0) return std::nullopt;
    pub.thread = std::thread(publish, &pub, fps);
    // the publish is up before the players come (they would otherwise find no stream)
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    benchchild::SpawnOptions vo;
    vo.stdoutFile = work + "/app.txt";
    vo.stderrFile = work + "/app.err";
    vo.env = {"QT_QPA_PLATFORM=offscreen", "QT_LOGGING_RULES=*.debug=false"};
    Child viewer = benchchild::spawn({self, "--viewer", app, name}, vo);
    benchchild::SpawnOptions lo;
    lo.stdoutFile = work + "/bare.txt";
    lo.stderrFile = work + "/bare.err";
    lo.env = {"QT_LOGGING_RULES=*.debug=false"};
    Child bareViewer = benchchild::spawn({self, "--bare-viewer", app, name}, lo);

    benchchild::SpawnOptions fo;
    fo.stderrFile = work + "/ffplay.err";
    fo.env = {"SDL_VIDEODRIVER=dummy",
              "SDL_AUDIODRIVER=dummy",
              "LD_PRELOAD=" + probe,
              "PARLIVO_PRESENT_LOG=" + work + "/ffplay.txt",
              "PARLIVO_PRESENT_LINE=" + std::to_string(barcode::kRowHeight / 2),
              "PARLIVO_PRESENT_BLOCKS=" + std::to_string(barcode::kBlocks)};
    std::vector<std::string> ffplayArgs{"ffplay",  "-hide_banner", "-loglevel", "error",    "-nostats",
                                        "-fflags", "nobuffer",     "-flags",    "low_delay"};
    ffplayArgs.insert(ffplayArgs.end(), {"-an", "-x", std::to_string(barcode::kWidth), "-y",
                                         std::to_string(barcode::kHeight), url});
    Child ffplay = benchchild::spawn(ffplayArgs, fo);

    benchchild::SpawnOptions bo;
    bo.pipeStdout = true;
    bo.stderrFile = work + "/ffmpeg.err";
    std::vector<std::string> bareArgs{"ffmpeg",  "-nostdin", "-hide_banner", "-loglevel", "error",
                                      "-fflags", "nobuffer", "-flags",       "low_delay"};
    bareArgs.insert(bareArgs.end(),
                    {"-i", url, "-an", "-vf",
                     "crop=iw:" + std::to_string(barcode::kRowHeight) + ":0:0,format=gray", "-fps_mode",
                     "passthrough", "-f", "rawvideo", "-flush_packets", "1", "pipe:1"});
    Child bare = benchchild::spawn(bareArgs, bo);
    std::vector<std::string> bareRecords;
    std::atomic<int> bareCount{0};
    std::thread bareReader;
    if (bare.pid > 0) bareReader = std::thread(readBare, bare.stdoutFd, &bareRecords, &bareCount);

    // the window opens once every viewer shows pictures (players probe the stream and wait for a key
    // frame first), so each is measured over the same pictures
    const std::int64_t joinedUs = barcode::nowUs();
    bool ready = false;
    while (!ready && barcode::nowUs() - joinedUs < 20000000 && !pub.failed) {
        ready = bareCount > 0 && !benchchild::readFile(work + "/app.txt").empty() &&
                !benchchild::readFile(work + "/bare.txt").empty() &&
                !benchchild::readFile(work + "/ffplay.txt").empty();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::int64_t from = barcode::nowUs() + 500000;
    std::this_thread::sleep_for(std::chrono::microseconds(std::int64_t((seconds + 0.5) * 1e6)));
    const std::int64_t to = barcode::nowUs();
    // a little more for the last pictures of the window to come through
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    pub.stop = true;
    pub.thread.join();
    benchchild::stop(viewer);
    benchchild::stop(bareViewer);
    benchchild::stop(ffplay);
    if (bare.pid > 0) kill(bare.pid, SIGTERM);
    if (bareReader.joinable()) bareReader.join();
    benchchild::stop(bare);
    benchchild::stop(pub.ffmpeg);
    if (pub.failed) {
        std::fprintf(stderr, "the publisher stopped: %s\n",
                     benchchild::readFile(work + "/publisher.err").c_str());
        return std::nullopt;
    }
    if (!ready) std::fprintf(stderr, "not every viewer showed a picture within 20 s\n");

    RunFigures f;
    f.app = latencies(benchchild::readFile(work + "/app.txt"), from, to);
    f.ffplay = latencies(benchchild::readFile(work + "/ffplay.txt"), from, to);
    f.bare = latencies(benchchild::readFile(work + "/bare.txt"), from, to);
    std::string ffmpegText;
    for (const std::string& r : bareRecords)
        ffmpegText += r;
    f.ffmpeg = latencies(ffmpegText, from, to);
    f.published = int(double(to - from) / 1e6 * fps);
    return f;
}

void printRow(const char* label, const Latencies& l, int published) {
    std::printf("    %-7s median %7.2f ms  worst %7.2f ms  pictures %4zu of ~%d  unreadable %d\n", label,
                l.median(), l.worst(), l.ms.size(), published, l.unreadable);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--viewer") == 0) return runViewer(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--bare-viewer") == 0) return runBareViewer(argc, argv);
    int runs = 5;
    double seconds = 8;
    int fps = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1.0, std::atof(argv[i + 1]));
        else if (std::strcmp(argv[i], "--fps") == 0)
            fps = std::clamp(std::atoi(argv[i + 1]), 1, 60);
    }
    for (const char* p : {"ffmpeg", "ffplay"})
        if (benchchild::findProgram(p).empty()) {
            std::fprintf(stderr, "%s is not installed (scripts/setup-deps)\n", p);
            return 2;
        }
    char selfPath[4096] = {};
    if (readlink("/proc/self/exe", selfPath, sizeof selfPath - 1) <= 0) return 2;
    const std::string probe = PARLIVO_PRESENT_PROBE;
    const std::string work = temporaryDir();
    if (work.empty()) return 2;

    benchchild::SpawnOptions so;
    so.pipeStdin = true; // the server ends when its input closes
    so.pipeStdout = true;
    Child server = benchchild::spawn({PARLIVO_BENCH_SERVER, "0"}, so);
    int port = 0;
    {
        char buf[64] = {};
        std::size_t got = 0;
        while (got < sizeof buf - 1) {
            const ssize_t n = ::read(server.stdoutFd, buf + got, 1);
            if (n <= 0 || buf[got] == '\n') break;
            ++got;
        }
        std::sscanf(buf, "PORT %d", &port);
    }
    if (port <= 0) {
        std::fprintf(stderr, "the RTMP server did not start\n");
        benchchild::stop(server);
        return 1;
    }
    std::printf("latency, capture to picture, %d runs of %.0f s at %d fps, 1280x720, loopback\n", runs,
                seconds, fps);
    struct Totals {
        std::vector<double> appMedian, ffplayMedian, bareMedian, appWorst, ffplayWorst, bareWorst, ratio,
            above;
    };
    std::map<std::string, Totals> totals;
    const std::vector<std::string> codecs{"flashsv2", "h264"};
    int failures = 0;
    for (int run = 1; run <= runs; ++run)
        for (const std::string& codec : codecs) {
            const auto f = runOnce(selfPath, probe, port, codec, run, seconds, fps, work);
            if (!f || f->app.ms.empty() || f->ffplay.ms.empty() || f->bare.ms.empty()) {
                std::printf("  run %d %s: no figures (see %s)\n", run, codec.c_str(), work.c_str());
                ++failures;
                continue;
            }
            std::printf("  run %d %s:\n", run, codec.c_str());
            printRow("app", f->app, f->published);
            printRow("ffplay", f->ffplay, f->published);
            printRow("bare", f->bare, f->published);
            printRow("ffmpeg", f->ffmpeg, f->published);
            const double ratio = f->app.median() / f->ffplay.median();
            const double above = f->app.median() - f->bare.median();
            std::printf("    app/ffplay %.3fx  app - bare %+.2f ms\n", ratio, above);
            std::fflush(stdout);
            Totals& t = totals[codec];
            t.appMedian.push_back(f->app.median());
            t.ffplayMedian.push_back(f->ffplay.median());
            t.bareMedian.push_back(f->bare.median());
            t.appWorst.push_back(f->app.worst());
            t.ffplayWorst.push_back(f->ffplay.worst());
            t.bareWorst.push_back(f->bare.worst());
            t.ratio.push_back(ratio);
            t.above.push_back(above);
        }
    std::printf("over all runs (median of the run medians / worst picture of any run):\n");
    for (const std::string& codec : codecs) {
        const Totals& t = totals[codec];
        if (t.ratio.empty()) continue;
        std::printf("  %-8s app %6.2f / %7.2f ms   ffplay %6.2f / %7.2f ms   bare %6.2f / %7.2f ms\n",
                    codec.c_str(), medianOf(t.appMedian), worstOf(t.appWorst), medianOf(t.ffplayMedian),
                    worstOf(t.ffplayWorst), medianOf(t.bareMedian), worstOf(t.bareWorst));
        std::printf("  %-8s app/ffplay median %.3fx worst %.3fx (goal <= 0.6x)   app - bare median %+.2f ms "
                    "worst %+.2f ms (goal <= +3 ms)   runs %zu\n",
                    codec.c_str(), medianOf(t.ratio), worstOf(t.ratio), medianOf(t.above), worstOf(t.above),
                    t.ratio.size());
    }
    benchchild::stop(server);
    if (failures == 0) {
        for (const char* f : {"app.txt", "app.err", "bare.txt", "bare.err", "ffplay.txt", "ffplay.err",
                              "ffmpeg.err", "publisher.err"})
            std::remove((work + "/" + f).c_str());
        rmdir(work.c_str());
    }
    return failures ? 1 : 0;
}
