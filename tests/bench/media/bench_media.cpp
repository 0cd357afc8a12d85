// Media benchmarks. Video: the CPU cost per frame of decoding a 1280x800 screen video v2 clip and an
// H.264 clip (both made here with ffmpeg) through the VideoDecoder and handing each picture to the
// application thread, against `ffmpeg -benchmark -i FILE -f null -` on the same files. Audio: the
// time from a message's arrival at the AudioPlayer to its sound reaching the output.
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
    int pictures = 0;     // pictures ffmpeg decodes from the file
    double ffmpegCpu = 0; // seconds, default threading
    double ffmpegCpuOneThread = 0;
};

double ffmpegCpu(const QString& path, bool oneThread) {
    QStringList args{"-hide_banner", "-nostdin", "-benchmark"};
    if (oneThread)
        args << "-threads"
             << "1";
    args << "-i" << path << "-f"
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

// Decode and hand-off, frame after frame: the next message goes in as soon as the previous picture
// reached the application thread (or, for a message that makes none, as soon as the worker is done
// with it), the application thread idle in its event loop meanwhile. The CPU time of the whole
// process counts: worker, hand-off and application thread.
void decodeAndShow(benchmark::State& state, const VideoClip* clip) {
    for (auto _ : state) {
        media::VideoDecoder decoder;
        QEventLoop loop;
        QTimer idle;
        idle.setSingleShot(true);
        idle.setInterval(2);
        size_t fed = 0;
        auto feed = [&] {
            const auto st = decoder.stats();
            if (st.processed < fed || st.delivered != st.published) {
                idle.start();
                return;
            }
            if (fed == clip->tags.size()) {
                loop.quit();
                return;
            }
            decoder.videoMessage(clip->tags[fed].timestampMs, clip->tags[fed].body);
            ++fed;
            idle.start();
        };
        QObject::connect(&decoder, &media::VideoDecoder::frameChanged, &loop, feed);
        QObject::connect(&idle, &QTimer::timeout, &loop, feed);
        const double start = processCpuSeconds();
        const long faults = minorFaults();
        QTimer::singleShot(0, &loop, feed);
        loop.exec();
        const double cpu = processCpuSeconds() - start;
        state.counters["page_faults_per_frame"] = double(minorFaults() - faults) / double(clip->tags.size());
        state.SetIterationTime(cpu);
        const auto st = decoder.stats();
        const double perFrame = cpu / double(std::max<quint64>(1, st.decoded));
        state.counters["pictures"] = double(st.decoded);
        state.counters["shown"] = double(st.delivered);
        state.counters["cpu_ms_per_frame"] = perFrame * 1000;
        state.counters["ffmpeg_cpu_ms_per_frame"] = clip->ffmpegCpu * 1000 / clip->pictures;
        state.counters["ffmpeg_1thread_cpu_ms_per_frame"] = clip->ffmpegCpuOneThread * 1000 / clip->pictures;
        state.counters["ratio_to_ffmpeg"] = perFrame / (clip->ffmpegCpu / clip->pictures);
        state.counters["ratio_to_ffmpeg_1thread"] = perFrame / (clip->ffmpegCpuOneThread / clip->pictures);
    }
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
        state.counters["page_faults_per_frame"] = double(minorFaults() - faults) / double(clip->tags.size());
        state.SetIterationTime(cpu);
        state.counters["cpu_ms_per_frame"] = cpu * 1000 / std::max(1.0, double(core.stats().frames));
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
    } specs[] = {
        {"screen_video_2", {"-c:v", "flashsv2", "-g", "50"}},
        {"h264", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "50"}},
    };
    for (const auto& spec : specs) {
        VideoClip c;
        c.name = spec.name;
        c.path = dir.filePath(c.name + ".flv");
        QStringList args{"-f", "lavfi", "-i", "testsrc=size=1280x800:rate=10:duration=6"};
        args << spec.codec << c.path;
        std::fprintf(stderr, "making %s: ffmpeg %s\n", spec.name, qPrintable(args.join(' ')));
        if (!mediatest::ffmpeg(args, 300000).ok()) return 1;
        c.tags = mediatest::tagsOfType(mediatest::readFlvTags(c.path), media::FlvTagType::Video);
        const auto probe =
            mediatest::run("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", c.path});
        c.pictures = QString::fromLatin1(probe.out).trimmed().toInt();
        // The median of five runs for each.
        std::vector<double> cpu, cpu1;
        for (int i = 0; i < 5; ++i) {
            cpu.push_back(ffmpegCpu(c.path, false));
            cpu1.push_back(ffmpegCpu(c.path, true));
        }
        std::sort(cpu.begin(), cpu.end());
        std::sort(cpu1.begin(), cpu1.end());
        c.ffmpegCpu = cpu[2];
        c.ffmpegCpuOneThread = cpu1[2];
        std::fprintf(stderr,
                     "%s: %d pictures; ffmpeg -benchmark -i %s -f null -: %.3f s CPU (-threads 1: %.3f s)\n",
                     spec.name, c.pictures, qPrintable(c.path), c.ffmpegCpu, c.ffmpegCpuOneThread);
        clips.push_back(std::move(c));
    }
    for (const VideoClip& c : clips) {
        benchmark::RegisterBenchmark(qPrintable("video_decode_and_show/" + c.name), decodeAndShow, &c)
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
