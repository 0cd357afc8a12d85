// Chunk reader on arbitrary bytes. The first byte picks a starting chunk size (sent as a Set Chunk Size
// message, so tiny and huge sizes are both reached) and the second a feed piece size; the rest is the
// stream. Whatever the split, the reader must give the same messages, and it must stay within its
// buffer and chunk-stream bounds (finished streams are recycled, so many stream ids over time are
// fine). Small limits make the caps reachable.

#include "rtmp/wire/ChunkReader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using rtmp::ChunkReader;
using rtmp::ChunkReaderLimits;
using rtmp::RtmpMessage;

namespace {
const quint32 kSizes[] = {1, 2, 3, 7, 64, 128, 129, 4096, 65536, 0x7FFFFFFF, 0};

std::vector<RtmpMessage> run(const QByteArray& bytes, qsizetype piece, bool* ok, QString* error) {
    ChunkReaderLimits limits;
    limits.maxMessageSize = 256 * 1024;
    limits.maxBufferedBytes = 512 * 1024;
    limits.maxChunkStreams = 8;
    ChunkReader r(limits);
    std::vector<RtmpMessage> out;
    *ok = true;
    for (qsizetype at = 0; at < bytes.size() && *ok; at += piece) {
        *ok = r.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
        if (r.bufferedBytes() > limits.maxBufferedBytes || r.bufferedBytes() < 0) abort();
        if (r.chunkStreamCount() > limits.maxChunkStreams) abort();
        for (auto& m : r.takeMessages()) {
            if (quint32(m.payload.size()) > limits.maxMessageSize) abort();
            out.push_back(std::move(m));
        }
    }
    *error = r.errorString();
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    QByteArray bytes;
    const quint32 chunkSize = kSizes[data[0] % std::size(kSizes)];
    if (chunkSize) {
        // Set Chunk Size on csid 2: fmt 0, ts 0, length 4, type 1, msid 0.
        const char head[] = {0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0};
        bytes.append(head, sizeof head);
        const char v[] = {char(chunkSize >> 24), char(chunkSize >> 16), char(chunkSize >> 8),
                          char(chunkSize)};
        bytes.append(v, 4);
    }
    bytes.append(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const qsizetype piece = 1 + data[1] % 64;

    bool okWhole = false, okPieces = false;
    QString errWhole, errPieces;
    const auto whole = run(bytes, bytes.size() ? bytes.size() : 1, &okWhole, &errWhole);
    const auto pieces = run(bytes, piece, &okPieces, &errPieces);
    if (okWhole != okPieces || errWhole != errPieces || whole.size() != pieces.size()) abort();
    for (size_t i = 0; i < whole.size(); ++i) {
        if (!(whole[i] == pieces[i]) || whole[i].chunkStreamId != pieces[i].chunkStreamId) abort();
    }
    return 0;
}
