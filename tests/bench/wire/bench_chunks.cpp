// Chunk parse throughput for video: messages of a typical screen-video size in 4096-byte chunks, fed
// as a socket would deliver them (64 KiB reads). Reports bytes/s of wire data.

#include "rtmp/wire/ChunkReader.h"
#include "rtmp/wire/ChunkWriter.h"

#include <benchmark/benchmark.h>

using namespace rtmp;

namespace {

QByteArray videoWire(int messageSize, int count, quint32 chunkSize) {
    ChunkWriter w;
    QByteArray wire = w.setChunkSize(chunkSize);
    QByteArray body(messageSize, Qt::Uninitialized);
    for (int i = 0; i < messageSize; ++i)
        body[i] = char(i * 31);
    for (int i = 0; i < count; ++i) {
        RtmpMessage m;
        m.type = MsgType::Video;
        m.streamId = 1;
        m.timestamp = quint32(i * 40);
        m.payload = body;
        w.write(m, wire);
    }
    return wire;
}

void BM_ParseVideo(benchmark::State& state) {
    const int messageSize = int(state.range(0));
    const QByteArray wire = videoWire(messageSize, std::max(1, (16 << 20) / messageSize), 4096);
    const qsizetype read = 64 * 1024;
    for (auto _ : state) {
        ChunkReader r;
        qsizetype messages = 0;
        for (qsizetype at = 0; at < wire.size(); at += read) {
            if (!r.feed(QByteArrayView(wire).sliced(at, std::min(read, wire.size() - at))))
                state.SkipWithError("parse failed");
            messages += qsizetype(r.takeMessages().size());
        }
        benchmark::DoNotOptimize(messages);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * wire.size());
}
BENCHMARK(BM_ParseVideo)->Arg(1000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_WriteVideo(benchmark::State& state) {
    const int messageSize = int(state.range(0));
    const int count = std::max(1, (16 << 20) / messageSize);
    QByteArray body(messageSize, 'v');
    qint64 bytes = 0;
    for (auto _ : state) {
        ChunkWriter w;
        w.setChunkSize(4096);
        QByteArray out;
        for (int i = 0; i < count; ++i) {
            RtmpMessage m;
            m.type = MsgType::Video;
            m.streamId = 1;
            m.timestamp = quint32(i * 40);
            m.payload = body;
            out.clear();
            w.write(m, out);
            bytes += out.size();
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteVideo)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
