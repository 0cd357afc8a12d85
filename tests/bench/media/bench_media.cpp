// Media benchmarks. Video: the CPU cost per frame of decoding a 1280x800 screen video v2 clip and an
// H.264 clip (both made here with ffmpeg) through the VideoDecoder and handing each picture to the
// application thread, against `ffmpeg -benchmark -i FILE -f null -` on the same files (and against
// ffmpeg converting to the same RGB32 pictures); the same for a burst of queued input (only the
// newest picture is converted), and the decoder core alone. Audio: the time from a message's arrival
// at the AudioPlayer to its sound reaching the output.
//
// Run: bench_media [--benchmark_repetitions=N]; needs ffmpeg on the PATH.

#include "MediaTestTools.h"
#include "media/AudioPlayer.h"
#include "media/FlvTag.h"
#include "media/VideoDecoder.h"
#include "media/VideoDecoderCore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

long minorFaults() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct VideoClip {
    QString name;
    QString path;
    std::vector<media::FlvFileTag> tags;
    int pictures = 0; // pictures ffmpeg decodes from the file
    int width = 1280, height = 800;
};

// utime + stime that `ffmpeg -benchmark` reports for its decoding loop (all its threads; input
// probing and start-up are outside it), in seconds; -1 when it fails. The null output takes the
// decoder's pictures as they are; with `toRgb32` ffmpeg also converts them to the byte order of our
// pictures (bgra), the same work as ours.
double ffmpegCpu(const QString& path, bool oneThread, bool toRgb32 = false) {
    QStringList args{"-hide_banner", "-nostdin", "-benchmark"};
    if (oneThread)
        args << "-threads"
             << "1";
    args << "-i" << path;
    if (toRgb32)
        args << "-pix_fmt"
             << "bgra";
    args << "-f"
         << "null"
         << "-";
    const auto r = mediatest::run("ffmpeg", args, 120000);
    const QRegularExpression re(QStringLiteral("utime=([0-9.]+)s stime=([0-9.]+)s"));
    const auto m = re.match(QString::fromLatin1(r.err));
    if (!r.ok() || !m.hasMatch()) return -1;
    return m.captured(1).toDouble() + m.captured(2).toDouble();
}

// Waits without spending CPU on it (the benchmark measures the process's CPU time): short sleeps
// between looks.
template <typename F> void waitFor(F done, int sleepUs = 500) {
    while (!done()) {
        QCoreApplication::processEvents();
        if (done()) break;
        QThread::usleep(sleepUs);
    }
}

// Plays the clip into the decoder as a new stream. Frame after frame: the next message goes in as
// soon as the previous picture reached the application thread (or, for a message that makes none,
// as soon as the worker is done with it), the application thread idle in its event loop meanwhile.
// In a burst, everything goes in at once, as after a stall of the network, and the newest picture
// wins.
void play(media::VideoDecoder& decoder, const VideoClip& clip, bool burst) {
    decoder.reset();
    const quint64 processedBefore = decoder.stats().processed;
    QEventLoop loop;
    // Only for messages that make no picture: a shorter look would wake the application thread
    // (spending CPU that counts) while the worker is still decoding.
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(20);
    size_t fed = 0;
    auto feed = [&] {
        const auto st = decoder.stats();
        // Every picture put out has been handed over or replaced by a newer one.
        if (st.processed - processedBefore < fed || st.delivered + st.replaced != st.published) {
            idle.start();
            return;
        }
        if (fed == clip.tags.size()) {
            loop.quit();
            return;
        }
        do {
            decoder.videoMessage(clip.tags[fed].timestampMs, clip.tags[fed].body);
            ++fed;
        } while (burst && fed < clip.tags.size());
        idle.start();
    };
    const auto shown = QObject::connect(&decoder, &media::VideoDecoder::frameChanged, &loop, feed);
    QObject::connect(&idle, &QTimer::timeout, &loop, feed);
    QTimer::singleShot(0, &loop, feed);
    loop.exec();
    QObject::disconnect(shown);
}

// Decode and hand-off cost per picture against ffmpeg on the same file. The CPU time of the whole
// process counts: worker, hand-off and application thread. The decoder is made (its thread started)
// and has played the clip once before the timing, as ffmpeg's -benchmark leaves its start-up out;
// each timed play is a new stream, so opening the codec counts on both sides. ffmpeg runs on the
// same file next to every timed play, so both see the same load on the machine.
void decodeAndShow(benchmark::State& state, const VideoClip* clip, bool burst) {
    media::VideoDecoder decoder;
    play(decoder, *clip, burst);
    double ours = 0, ffmpeg = 0, ffmpegOneThread = 0, ffmpegRgb = 0;
    long faults = 0;
    media::VideoDecoder::Stats total;
    for (auto _ : state) {
        if (!burst) {
            const double threaded = ffmpegCpu(clip->path, false);
            const double oneThread = ffmpegCpu(clip->path, true);
            const double rgb = ffmpegCpu(clip->path, false, true);
            if (threaded < 0 || oneThread < 0 || rgb < 0) {
                state.SkipWithError("ffmpeg did not decode the clip");
                break;
            }
            ffmpeg += threaded;
            ffmpegOneThread += oneThread;
            ffmpegRgb += rgb;
        }
        const auto before = decoder.stats();
        const long faultsBefore = minorFaults();
        const double start = processCpuSeconds();
        play(decoder, *clip, burst);
        const double cpu = processCpuSeconds() - start;
        faults += minorFaults() - faultsBefore;
        state.SetIterationTime(cpu);
        ours += cpu;
        const auto after = decoder.stats();
        total.decoded += after.decoded - before.decoded;
        total.published += after.published - before.published;
        total.delivered += after.delivered - before.delivered;
    }
    if (state.error_occurred()) return;
    const double pictures = double(std::max<quint64>(1, total.decoded));
    const double perFrame = ours / pictures;
    const double runs = double(state.iterations());
    state.counters["pictures"] = pictures / runs;
    state.counters["converted"] = double(total.published) / runs;
    state.counters["shown"] = double(total.delivered) / runs;
    state.counters["page_faults_per_frame"] = double(faults) / pictures;
    state.counters["cpu_ms_per_frame"] = perFrame * 1000;
    if (burst) return;
    const double ffmpegPerFrame = ffmpeg / runs / clip->pictures;
    const double ffmpegOneThreadPerFrame = ffmpegOneThread / runs / clip->pictures;
    const double ffmpegRgbPerFrame = ffmpegRgb / runs / clip->pictures;
    state.counters["ffmpeg_cpu_ms_per_frame"] = ffmpegPerFrame * 1000;
    state.counters["ffmpeg_1thread_cpu_ms_per_frame"] = ffmpegOneThreadPerFrame * 1000;
    state.counters["ffmpeg_rgb32_cpu_ms_per_frame"] = ffmpegRgbPerFrame * 1000;
    state.counters["ratio_to_ffmpeg"] = perFrame / ffmpegPerFrame;
    state.counters["ratio_to_ffmpeg_1thread"] = perFrame / ffmpegOneThreadPerFrame;
    state.counters["ratio_to_ffmpeg_rgb32"] = perFrame / ffmpegRgbPerFrame;
}

// The two halves of that cost on one thread: decoding alone, and decoding plus conversion to RGB.
void coreOnly(benchmark::State& state, const VideoClip* clip, bool convert) {
    for (auto _ : state) {
        media::VideoDecoderCore core;
        std::vector<media::DecodedVideoFrame> frames;
        const double start = processCpuSeconds();
        const long faults = minorFaults();
        for (const auto& t : clip->tags) {
            frames.clear();
            // Without conversion the picture is only held, as the worker does while behind.
            core.decode(t.timestampMs, t.body, &frames, convert);
        }
        frames.clear();
        core.flush(&frames, convert);
        const double cpu = processCpuSeconds() - start;
        const double pictures = std::max(1.0, double(core.stats().frames));
        state.counters["page_faults_per_frame"] = double(minorFaults() - faults) / pictures;
        state.SetIterationTime(cpu);
        state.counters["cpu_ms_per_frame"] = cpu * 1000 / pictures;
        // The share of each picture's pixels converted: unchanged parts are not converted again.
        if (convert)
            state.counters["converted_share"] = double(core.stats().convertedPixels) /
                                                (pictures * double(clip->width) * double(clip->height));
    }
}

// Audio: arrival at the player to the output. Written to a WAV file as decoded: the decode and the
// thread hop. To the null output paced in real time behind a 100 ms jitter buffer, messages sent at
// the stream's own pace: what a listener waits for.
void audioLatency(benchmark::State& state, const std::vector<media::FlvFileTag>* tags, bool realTime,
                  const QString& wavPath) {
    for (auto _ : state) {
        media::AudioPlayer player;
        player.setOutputFormat(16000, 1);
        if (realTime) {
            player.setBufferTime(100, 1000);
            player.setOutput(media::AudioPlayer::Output::Null);
        } else {
            player.setOutput(media::AudioPlayer::Output::WavFile, wavPath,
                             media::AudioPlayer::WavPacing::AsDecoded);
        }
        std::vector<double> latencies;
        const size_t count = std::min<size_t>(tags->size(), 200);
        QElapsedTimer clock;
        clock.start();
        for (size_t i = 0; i < count; ++i) {
            const quint64 before = player.stats().framesPlayed;
            player.audioMessage((*tags)[i].timestampMs, (*tags)[i].body);
            if (realTime) {
                waitFor([&] { return clock.elapsed() >= qint64(i + 1) * 20; }, 200);
                // Once playing, each 20 ms brings the newest message played's latency.
                if (i >= 10 && player.stats().lastLatencyUs >= 0)
                    latencies.push_back(player.stats().lastLatencyUs / 1000.0);
            } else {
                waitFor([&] { return player.stats().framesPlayed > before; }, 20);
                latencies.push_back(player.stats().lastLatencyUs / 1000.0);
            }
        }
        std::sort(latencies.begin(), latencies.end());
        const double median = latencies.empty() ? -1 : latencies[latencies.size() / 2];
        const double p95 = latencies.empty() ? -1 : latencies[latencies.size() * 95 / 100];
        state.SetIterationTime(std::max(median, 0.0) / 1000);
        state.counters["median_ms"] = median;
        state.counters["p95_ms"] = p95;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (mediatest::findProgram("ffmpeg").isEmpty()) {
        std::fprintf(stderr, "bench_media: ffmpeg is not installed\n");
        return 1;
    }
    QTemporaryDir dir;
    std::vector<VideoClip> clips;
    const struct {
        const char* name;
        QStringList codec;
    } recipes[] = {
        {"screen_video_2", {"-c:v", "flashsv2", "-g", "50"}},
        {"h264", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "50"}},
    };
    for (const auto& recipe : recipes) {
        VideoClip c;
        c.name = recipe.name;
        c.path = dir.filePath(c.name + ".flv");
        const QString size = QStringLiteral("%1x%2").arg(c.width).arg(c.height);
        QStringList args{"-f", "lavfi", "-i", QStringLiteral("testsrc=size=%1:rate=10:duration=6").arg(size)};
        args << recipe.codec << c.path;
        std::fprintf(stderr, "making %s: ffmpeg %s\n", recipe.name, qPrintable(args.join(' ')));
        if (!mediatest::ffmpeg(args, 300000).ok()) return 1;
        c.tags = mediatest::tagsOfType(mediatest::readFlvTags(c.path), media::FlvTagType::Video);
        const auto probe =
            mediatest::run("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", c.path});
        c.pictures = QString::fromLatin1(probe.out).trimmed().toInt();
        if (c.pictures <= 0 || ffmpegCpu(c.path, false) < 0) {
            std::fprintf(stderr, "bench_media: ffmpeg cannot decode %s\n", qPrintable(c.path));
            return 1;
        }
        std::fprintf(
            stderr,
            "%s: %d pictures in %zu video tags; ffmpeg reference: ffmpeg -benchmark -i %s -f null -\n",
            recipe.name, c.pictures, c.tags.size(), qPrintable(c.path));
        clips.push_back(std::move(c));
    }
    for (const VideoClip& c : clips) {
        benchmark::RegisterBenchmark(qPrintable("video_decode_and_show/" + c.name), decodeAndShow, &c, false)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(qPrintable("video_decode_burst/" + c.name), decodeAndShow, &c, true)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(qPrintable("video_core_decode_only/" + c.name), coreOnly, &c, false)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(qPrintable("video_core_decode_convert/" + c.name), coreOnly, &c, true)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }

    const QString speexPath = dir.filePath("speex.flv");
    if (!mediatest::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000:duration=5", "-c:a",
                            "libspeex", "-ar", "16000", speexPath})
             .ok())
        return 1;
    const auto speexTags = mediatest::tagsOfType(mediatest::readFlvTags(speexPath), media::FlvTagType::Audio);
    const QString wavPath = dir.filePath("latency.wav");
    benchmark::RegisterBenchmark("audio_latency/arrival_to_wav_as_decoded", audioLatency, &speexTags, false,
                                 wavPath)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("audio_latency/arrival_to_null_output_100ms_buffer", audioLatency,
                                 &speexTags, true, wavPath)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
