#include "VideoDecoderCore.h"

#include "FlvTag.h"
#include "Logging.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace media {

namespace {

AVCodecID avCodecFor(int flvCodecId) {
    switch (flvCodecId) {
    case int(VideoCodec::SorensonH263):
        return AV_CODEC_ID_FLV1;
    case int(VideoCodec::ScreenVideo):
        return AV_CODEC_ID_FLASHSV;
    case int(VideoCodec::Vp6):
        return AV_CODEC_ID_VP6F;
    case int(VideoCodec::Vp6Alpha):
        return AV_CODEC_ID_VP6A;
    case int(VideoCodec::ScreenVideo2):
        return AV_CODEC_ID_FLASHSV2;
    case int(VideoCodec::Avc):
        return AV_CODEC_ID_H264;
    default:
        return AV_CODEC_ID_NONE;
    }
}

QString avError(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

constexpr size_t kPoolSize = 4;
// Compressed frames kept since the last key frame so a drained decoder can rebuild its references.
// Past this the group is not kept and a drain waits for the next key frame instead.
constexpr qint64 kMaxReplayBytes = 8 * 1024 * 1024;
constexpr size_t kMaxReplayPackets = 600;

// The screen video decoders paint every packet over the one picture they keep and hand out a
// reference to it; while someone else still holds that reference, the next packet first copies the
// whole picture. Every packet they take either yields the next picture or fails.
bool paintsInPlace(int flvCodecId) {
    return flvCodecId == int(VideoCodec::ScreenVideo) || flvCodecId == int(VideoCodec::ScreenVideo2);
}

// Blue, green, red bytes to opaque 0xAARRGGBB words. Four bytes are read per pixel (the fourth is
// the next pixel's and is masked off), except for the last, which may end the picture's buffer.
void bgr24ToRgb32Plain(const uint8_t* src, quint32* dst, int width) {
    if (width <= 0) return;
    for (int x = 0; x + 1 < width; ++x) {
        quint32 v;
        std::memcpy(&v, src + 3 * x, 4);
        dst[x] = qFromLittleEndian(v) | 0xff000000u;
    }
    const uint8_t* last = src + 3 * (width - 1);
    dst[width - 1] = 0xff000000u | (quint32(last[2]) << 16) | (quint32(last[1]) << 8) | last[0];
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels per shuffle. Each step reads 16 bytes for the 12 it uses, so it stops while that read
// stays inside the row; the plain loop does the rest.
__attribute__((target("ssse3"))) void bgr24ToRgb32Ssse3(const uint8_t* src, quint32* dst, int width) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    int x = 0;
    for (; x + 6 <= width; x += 4) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                         _mm_or_si128(_mm_shuffle_epi8(in, spread), opaque));
    }
    bgr24ToRgb32Plain(src + 3 * x, dst + x, width - x);
}

void bgr24ToRgb32(const uint8_t* src, quint32* dst, int width) {
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        bgr24ToRgb32Ssse3(src, dst, width);
    else
        bgr24ToRgb32Plain(src, dst, width);
}
#else
void bgr24ToRgb32(const uint8_t* src, quint32* dst, int width) {
    bgr24ToRgb32Plain(src, dst, width);
}
#endif

// How many pictures back an image may be and still be brought up to date block by block.
constexpr size_t kScreenHistory = 8;

// The blocks a screen video packet carries, in picture rows from the top; false when the header
// does not read (the decoder then decides; the whole picture is converted). Blocks are numbered
// from the bottom left, a block of size zero is unchanged.
bool screenBlocks(QByteArrayView payload, bool v2, std::vector<QRect>* blocks) {
    blocks->clear();
    if (payload.size() < 4 + (v2 ? 1 : 0)) return false;
    const auto* b = reinterpret_cast<const uchar*>(payload.data());
    const int blockW = 16 * ((b[0] >> 4) + 1);
    const int width = ((b[0] & 0x0f) << 8) | b[1];
    const int blockH = 16 * ((b[2] >> 4) + 1);
    const int height = ((b[2] & 0x0f) << 8) | b[3];
    if (width <= 0 || height <= 0) return false;
    qsizetype at = 4 + (v2 ? 1 : 0);
    for (int y = 0; y < height; y += blockH) {
        for (int x = 0; x < width; x += blockW) {
            if (at + 2 > payload.size()) return false;
            const int size = (b[at] << 8) | b[at + 1];
            at += 2;
            if (size > payload.size() - at) return false;
            at += size;
            if (size == 0) continue;
            const int h = std::min(blockH, height - y);
            blocks->emplace_back(x, height - y - h, std::min(blockW, width - x), h);
        }
    }
    return true;
}

// Sorts blocks by row, drops repeats and joins blocks that touch side by side in the same rows, so
// each pixel is converted once and each row of a run in one go.
void mergeIntoRuns(std::vector<QRect>* blocks) {
    auto& b = *blocks;
    if (b.empty()) return;
    std::sort(b.begin(), b.end(), [](const QRect& l, const QRect& r) {
        return std::tuple(l.top(), l.height(), l.left(), l.width()) <
               std::tuple(r.top(), r.height(), r.left(), r.width());
    });
    size_t out = 0;
    for (size_t i = 1; i < b.size(); ++i) {
        QRect& last = b[out];
        const QRect& next = b[i];
        if (next.top() == last.top() && next.height() == last.height() && next.left() <= last.right() + 1) {
            last.setRight(std::max(last.right(), next.right()));
        } else {
            b[++out] = next;
        }
    }
    b.resize(out + 1);
}

constexpr int kMaxSliceThreads = 4;

// How many slices the access unit in an AVC packet has (its NAL units of types 1 and 5). NAL units
// are prefixed by their length, whose size the sequence header gives; a length that runs past the
// end stops the count.
int avcSliceCount(QByteArrayView payload, QByteArrayView config) {
    const int lengthSize = config.size() >= 5 ? (quint8(config[4]) & 0x03) + 1 : 4;
    const auto* b = reinterpret_cast<const uchar*>(payload.data());
    const qsizetype size = payload.size();
    int slices = 0;
    qsizetype at = 0;
    while (size - at > lengthSize) {
        quint32 length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = (length << 8) | b[at + i];
        at += lengthSize;
        if (length == 0 || length > quint64(size - at)) break;
        const int type = b[at] & 0x1f;
        if (type == 1 || type == 5) ++slices;
        at += qsizetype(length);
    }
    return slices;
}

// Rows converted together when a picture is brought up to date band by band. A multiple of two:
// 4:2:0 pictures share each chroma row between two rows.
constexpr int kBandRows = 16;

// Whether each row of the RGB picture depends on its own rows of the planes only (and on nothing
// further up or down), so a band of rows converts on its own to the same bytes: planar 4:2:0 of
// even height, which the scaler converts without vertical filtering.
bool convertsRowByRow(const AVFrame* f) {
    return (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) && f->height % 2 == 0 &&
           f->linesize[0] > 0 && f->linesize[1] > 0 && f->linesize[2] > 0;
}

// Whether rows [y, y + rows) of two pictures of the same size and format hold the same samples.
bool sameRows(const AVFrame* a, const AVFrame* b, int y, int rows) {
    for (int r = y; r < y + rows; ++r)
        if (std::memcmp(a->data[0] + qsizetype(r) * a->linesize[0],
                        b->data[0] + qsizetype(r) * b->linesize[0], size_t(a->width)) != 0)
            return false;
    const size_t chromaWidth = size_t(a->width + 1) / 2;
    for (int plane = 1; plane <= 2; ++plane)
        for (int r = y / 2; r < (y + rows) / 2; ++r)
            if (std::memcmp(a->data[plane] + qsizetype(r) * a->linesize[plane],
                            b->data[plane] + qsizetype(r) * b->linesize[plane], chromaWidth) != 0)
                return false;
    return true;
}

// The colour matrix and range of the picture, the way ffmpeg's own conversion takes them.
void applyColour(SwsContext* sws, int colorspace, bool fullRange) {
    int *invTable = nullptr, *table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws, &invTable, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0) {
        // yuvj formats already count as full range inside the scaler.
        sws_setColorspaceDetails(sws, sws_getCoefficients(colorspace), fullRange ? 1 : srcRange, table,
                                 dstRange, brightness, contrast, saturation);
    }
}

} // namespace

struct VideoDecoderCore::Av {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* held = nullptr; // newest picture not yet converted
    bool hasHeld = false;
    qint64 heldPts = 0;
    SwsContext* sws = nullptr;
    int swsWidth = 0, swsHeight = 0, swsFormat = -1;
    int swsColorspace = -1;
    int swsRange = -1;
    // Bumped whenever the conversion changes: an image converted before does not match one now.
    quint64 swsGeneration = 1;
    // The same conversion for one band of rows and for the shorter band at the bottom.
    SwsContext* bandSws = nullptr;
    SwsContext* tailSws = nullptr;
    bool bandsMade = false;
    bool bandsUsable = false;
    std::vector<AVPacket*> replay; // the group of pictures since the last key frame
    qint64 replayBytes = 0;
    bool replayComplete = false; // the group starts at a key frame and nothing was left out

    Av() {
        frame = av_frame_alloc();
        held = av_frame_alloc();
    }
    ~Av() {
        closeCodec();
        clearReplay();
        av_frame_free(&frame);
        av_frame_free(&held);
        sws_freeContext(sws);
        freeBands();
    }
    void freeBands() {
        sws_freeContext(bandSws);
        sws_freeContext(tailSws);
        bandSws = tailSws = nullptr;
        bandsMade = bandsUsable = false;
    }
    void closeCodec() {
        avcodec_free_context(&ctx);
        dropHeld();
        clearReplay();
    }
    void clearReplay() {
        for (AVPacket*& p : replay)
            av_packet_free(&p);
        replay.clear();
        replayBytes = 0;
        replayComplete = false;
    }
    void dropHeld() {
        av_frame_unref(held);
        hasHeld = false;
    }
};

VideoDecoderCore::VideoDecoderCore() : av_(std::make_unique<Av>()) {
    installFfmpegLogging();
}

VideoDecoderCore::~VideoDecoderCore() = default;

bool VideoDecoderCore::canDecode(int flvCodecId) {
    const AVCodecID id = avCodecFor(flvCodecId);
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

void VideoDecoderCore::reset() {
    av_->closeCodec();
    codecId_ = 0;
    vp6Adjust_ = 0;
    avcConfig_.clear();
    waitForKey_ = true;
    errorReported_ = false;
    lastError_.clear();
    forgetReplay();
    forgetScreenChanges();
    forgetSources();
}

void VideoDecoderCore::forgetScreenChanges() {
    screenChanges_.clear();
    for (PoolImage& p : pool_)
        p.picture = 0;
}

void VideoDecoderCore::forgetSources() {
    for (PoolImage& p : pool_)
        p.source.reset();
    spare_.source.reset();
}

void VideoDecoderCore::forgetReplay() {
    av_->clearReplay();
    newestSentPts_ = newestOutPts_ = dropThroughPts_ = -1;
    replayed_ = false;
}

void VideoDecoderCore::requireKeyFrame() {
    waitForKey_ = true;
    if (av_->ctx) avcodec_flush_buffers(av_->ctx);
    forgetReplay();
    forgetScreenChanges();
}

bool VideoDecoderCore::open(int codecId, QByteArrayView extradata, int sliceThreads) {
    av_->closeCodec();
    forgetScreenChanges();
    forgetSources();
    codecId_ = codecId;
    waitForKey_ = true;
    threadsChosen_ = false;
    const AVCodec* codec = avcodec_find_decoder(avCodecFor(codecId));
    if (!codec) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return false;
    if (!extradata.isEmpty()) {
        ctx->extradata =
            static_cast<uint8_t*>(av_mallocz(size_t(extradata.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!ctx->extradata) {
            avcodec_free_context(&ctx);
            return false;
        }
        std::memcpy(ctx->extradata, extradata.data(), size_t(extradata.size()));
        ctx->extradata_size = int(extradata.size());
    }
    // Never frame threads: they hold a picture back per thread, and a live picture should show at
    // once. Slice threads add no delay but cost CPU on single-slice streams (the common case) and
    // gain nothing there, so they are only for pictures made of several slices.
    ctx->thread_count = std::max(1, sliceThreads);
    ctx->thread_type = FF_THREAD_SLICE;
    const int err = avcodec_open2(ctx, codec, nullptr);
    if (err < 0) {
        lastError_ =
            QStringLiteral("cannot open the %1 decoder: %2").arg(videoCodecName(codecId), avError(err));
        qCWarning(lcMediaVideo) << lastError_;
        avcodec_free_context(&ctx);
        return false;
    }
    av_->ctx = ctx;
    return true;
}

VideoDecoderCore::Result VideoDecoderCore::fail(const QString& message) {
    lastError_ = message;
    ++stats_.errors;
    waitForKey_ = true;
    if (av_->ctx) avcodec_flush_buffers(av_->ctx);
    av_->dropHeld();
    forgetReplay();
    forgetScreenChanges();
    // One warning per failure; more failures before a good picture are detail.
    if (!errorReported_)
        qCWarning(lcMediaVideo).noquote()
            << "video frame not decoded:" << message << "- waiting for the next key frame";
    else
        qCDebug(lcMediaVideo).noquote() << "video frame not decoded:" << message;
    errorReported_ = true;
    return Result::Error;
}

VideoDecoderCore::Result VideoDecoderCore::decode(quint32 timestampMs, QByteArrayView body,
                                                  std::vector<DecodedVideoFrame>* frames, bool convert) {
    ++stats_.packets;
    const auto header = parseVideoTagHeader(body);
    if (!header) return body.isEmpty() ? Result::Ignored : fail(QStringLiteral("video tag too short"));
    if (header->isInfoFrame()) return Result::Ignored;
    const int codecId = header->codecId;
    if (!canDecode(codecId)) return Result::Unsupported;

    qsizetype payloadOffset = header->headerSize;
    qint64 pts = timestampMs;
    if (codecId == int(VideoCodec::Avc)) {
        if (header->avcPacketType == 0) {
            const QByteArrayView config = body.sliced(header->headerSize);
            if (config.isEmpty()) return fail(QStringLiteral("empty AVC sequence header"));
            if (codecId_ != codecId || !av_->ctx || config != QByteArrayView(avcConfig_)) {
                avcConfig_ = config.toByteArray();
                if (!open(codecId, config)) return fail(QStringLiteral("AVC sequence header refused"));
            }
            return Result::Config;
        }
        if (header->avcPacketType == 2) {
            if (codecId_ == codecId && av_->ctx) {
                flush(frames, convert);
                avcodec_flush_buffers(av_->ctx);
            }
            return Result::Config;
        }
        if (header->avcPacketType != 1)
            return fail(QStringLiteral("unknown AVC packet type %1").arg(header->avcPacketType));
        // NAL units mean nothing before their sequence header.
        if (codecId_ != codecId || !av_->ctx) {
            ++stats_.skipped;
            return Result::SkippedInter;
        }
        pts = qint64(timestampMs) + header->compositionTime;
    } else if (codecId == int(VideoCodec::Vp6) || codecId == int(VideoCodec::Vp6Alpha)) {
        // The decoder reads the crop adjustment from its extradata and the alpha offset itself.
        if (codecId_ != codecId || !av_->ctx || header->vp6Adjust != vp6Adjust_) {
            vp6Adjust_ = header->vp6Adjust;
            const char adjust = char(vp6Adjust_);
            if (!open(codecId, QByteArrayView(&adjust, 1)))
                return fail(QStringLiteral("cannot open the %1 decoder").arg(videoCodecName(codecId)));
        }
        payloadOffset = 2;
    } else if (codecId_ != codecId || !av_->ctx) {
        if (!open(codecId, {}))
            return fail(QStringLiteral("cannot open the %1 decoder").arg(videoCodecName(codecId)));
    }

    if (waitForKey_ && !header->isKeyFrame()) {
        ++stats_.skipped;
        return Result::SkippedInter;
    }
    const QByteArrayView payload = body.sliced(payloadOffset);
    if (payload.isEmpty()) return fail(QStringLiteral("empty %1 frame").arg(videoCodecName(codecId)));
    // The first readable key frame after a sequence header shows how the stream cuts its pictures;
    // the decoder is reopened there, before it has any state, with a thread per slice.
    if (codecId == int(VideoCodec::Avc) && header->isKeyFrame() && !threadsChosen_) {
        const int slices = avcSliceCount(payload, avcConfig_);
        const int threads = std::min({slices, kMaxSliceThreads, QThread::idealThreadCount()});
        if (threads > 1) {
            if (!open(codecId, avcConfig_, threads))
                return fail(QStringLiteral("AVC decoder not reopened with slice threads"));
            qCDebug(lcMediaVideo) << "AVC stream with several slices per picture:" << threads
                                  << "slice threads";
        }
        threadsChosen_ = slices > 0;
    }

    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, int(payload.size())) < 0) {
        av_packet_free(&pkt);
        return fail(QStringLiteral("out of memory"));
    }
    std::memcpy(pkt->data, payload.data(), size_t(payload.size()));
    pkt->pts = pts;
    pkt->dts = timestampMs;
    if (header->isKeyFrame()) pkt->flags |= AV_PKT_FLAG_KEY;
    // The held picture is about to be replaced, or dropped by a failure: let it go before the
    // decoder has to copy it.
    if (paintsInPlace(codecId)) {
        av_->dropHeld();
        pendingKnown_ = screenBlocks(payload, codecId == int(VideoCodec::ScreenVideo2), &pendingBlocks_);
    }
    const int err = avcodec_send_packet(av_->ctx, pkt);
    if (err < 0 && err != AVERROR(EAGAIN)) {
        av_packet_free(&pkt);
        return fail(avError(err));
    }
    newestSentPts_ = std::max(newestSentPts_, pts);
    // Only a decoder that reorders holds pictures back and needs its group to drain and go on.
    if (codecId == int(VideoCodec::Avc)) keepForReplay(pkt, header->isKeyFrame());
    av_packet_free(&pkt);

    bool error = false;
    receiveFrames(frames, convert, &error);
    if (error) return Result::Error;
    if (header->isKeyFrame()) waitForKey_ = false;
    // A key frame starts afresh: pictures from before a drain no longer come out of it.
    if (header->isKeyFrame()) replayed_ = false;
    return Result::Decoded;
}

void VideoDecoderCore::receiveFrames(std::vector<DecodedVideoFrame>* frames, bool convert, bool* error) {
    for (;;) {
        const int err = avcodec_receive_frame(av_->ctx, av_->frame);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
        if (err < 0) {
            fail(avError(err));
            *error = true;
            return;
        }
        if ((av_->frame->flags & AV_FRAME_FLAG_CORRUPT) || av_->frame->decode_error_flags) {
            av_frame_unref(av_->frame);
            fail(QStringLiteral("the decoder reported a damaged picture"));
            *error = true;
            return;
        }
        const qint64 pts =
            av_->frame->pts != AV_NOPTS_VALUE ? av_->frame->pts : av_->frame->best_effort_timestamp;
        // A picture that came out before a drain comes out again from the rebuilt decoder.
        if (replayed_ && pts <= dropThroughPts_) {
            av_frame_unref(av_->frame);
            continue;
        }
        ++stats_.frames;
        errorReported_ = false;
        newestOutPts_ = std::max(newestOutPts_, pts);
        if (paintsInPlace(codecId_)) {
            ++screenPicture_;
            if (!pendingKnown_)
                screenChanges_.clear();
            else {
                if (screenChanges_.size() >= kScreenHistory) screenChanges_.erase(screenChanges_.begin());
                screenChanges_.push_back({screenPicture_, std::move(pendingBlocks_)});
            }
            pendingKnown_ = false;
            pendingBlocks_.clear();
        }
        if (convert) {
            DecodedVideoFrame out;
            out.timestampMs = pts;
            const bool ok = convertFrame(av_->frame, &out);
            av_frame_unref(av_->frame);
            av_->dropHeld();
            if (ok && frames) frames->push_back(std::move(out));
        } else {
            av_frame_unref(av_->held);
            av_frame_move_ref(av_->held, av_->frame);
            av_->hasHeld = true;
            av_->heldPts = pts;
        }
    }
}

void VideoDecoderCore::flush(std::vector<DecodedVideoFrame>* frames, bool convert) {
    if (!av_->ctx) return;
    if (avcodec_send_packet(av_->ctx, nullptr) < 0) return;
    bool error = false;
    receiveFrames(frames, convert, &error);
    // A drained decoder takes no more input until flushed.
    avcodec_flush_buffers(av_->ctx);
    forgetReplay();
}

void VideoDecoderCore::keepForReplay(const void* packetVoid, bool key) {
    auto& av = *av_;
    if (key) av.clearReplay(), av.replayComplete = true;
    if (!av.replayComplete) return;
    const auto* packet = static_cast<const AVPacket*>(packetVoid);
    if (av.replayBytes + packet->size > kMaxReplayBytes || av.replay.size() >= kMaxReplayPackets) {
        av.clearReplay();
        return;
    }
    AVPacket* copy = av_packet_clone(packet);
    if (!copy) {
        av.clearReplay();
        return;
    }
    av.replay.push_back(copy);
    av.replayBytes += packet->size;
}

bool VideoDecoderCore::holdsPictures() const {
    return av_->ctx && newestSentPts_ > newestOutPts_;
}

void VideoDecoderCore::drainHeld(std::vector<DecodedVideoFrame>* frames, bool convert) {
    if (!holdsPictures()) return;
    if (avcodec_send_packet(av_->ctx, nullptr) < 0) return;
    bool error = false;
    receiveFrames(frames, convert, &error);
    if (error) return;
    avcodec_flush_buffers(av_->ctx);
    if (!replay()) {
        qCDebug(lcMediaVideo) << "drained video decoder: waiting for the next key frame";
        waitForKey_ = true;
        av_->clearReplay();
    }
}

bool VideoDecoderCore::replay() {
    auto& av = *av_;
    if (!av.replayComplete || av.replay.empty()) return false;
    // Pictures nothing refers to need not be decoded again.
    av.ctx->skip_frame = AVDISCARD_NONREF;
    bool ok = true;
    for (AVPacket* p : av.replay) {
        if (avcodec_send_packet(av.ctx, p) < 0) {
            ok = false;
            break;
        }
        while (avcodec_receive_frame(av.ctx, av.frame) >= 0)
            av_frame_unref(av.frame);
    }
    av.ctx->skip_frame = AVDISCARD_DEFAULT;
    if (!ok) {
        avcodec_flush_buffers(av.ctx);
        return false;
    }
    replayed_ = true;
    dropThroughPts_ = newestOutPts_;
    return true;
}

bool VideoDecoderCore::hasHeldFrame() const {
    return av_->hasHeld;
}

bool VideoDecoderCore::convertHeld(DecodedVideoFrame* frame) {
    if (!av_->hasHeld) return false;
    frame->timestampMs = av_->heldPts;
    const bool ok = convertFrame(av_->held, frame);
    av_->dropHeld();
    return ok;
}

namespace {
// The scaler's vector code writes whole groups of pixels, so a row whose width is not a multiple of
// the group runs past its end: each row gets room for that, and the picture for its last row.
constexpr qsizetype kRowSlack = 64;

QImage scalerImage(int w, int h, QImage::Format format) {
    const qsizetype stride = (qsizetype(w) * 4 + kRowSlack + 63) & ~qsizetype(63);
    auto* data = static_cast<uchar*>(std::malloc(size_t(stride * h + kRowSlack)));
    if (!data) return {};
    return QImage(
        data, w, h, stride, format, [](void* p) { std::free(p); }, data);
}
} // namespace

VideoDecoderCore::PoolImage* VideoDecoderCore::takeImage(int w, int h, QImage::Format format,
                                                         quint64 wanted) {
    // An image is free again once nobody outside the pool holds it. The fence orders our writes
    // after the last reads of whoever let it go on another thread. Of the free ones, the one that
    // shows the newest picture short of `wanted` needs the least work.
    PoolImage* best = nullptr;
    for (PoolImage& p : pool_)
        if (p.image.isDetached() && p.image.width() == w && p.image.height() == h &&
            p.image.format() == format &&
            (!best || (p.picture <= wanted && (best->picture > wanted || p.picture > best->picture))))
            best = &p;
    if (best) {
        std::atomic_thread_fence(std::memory_order_acquire);
        return best;
    }
    QImage img = scalerImage(w, h, format);
    if (img.isNull()) return nullptr;
    if (pool_.size() < kPoolSize) {
        pool_.push_back({img, 0});
        return &pool_.back();
    }
    for (PoolImage& old : pool_)
        if (old.image.isDetached()) {
            old = {img, 0};
            return &old;
        }
    // All in use elsewhere: this one is not kept.
    spare_ = {img, 0};
    return &spare_;
}

bool VideoDecoderCore::convertChanged(const void* frameVoid, PoolImage* into) {
    const AVFrame* f = static_cast<const AVFrame*>(frameVoid);
    if (f->format != AV_PIX_FMT_BGR24 || into->picture == 0 || into->picture >= screenPicture_ ||
        screenChanges_.empty() || screenChanges_.back().picture != screenPicture_ ||
        screenChanges_.front().picture > into->picture + 1)
        return false;
    // The image is usually more than one picture behind (the newest one is on screen), and a block
    // that changed in several of those pictures needs converting once.
    std::vector<QRect>& runs = changedRuns_;
    runs.clear();
    for (const ScreenChange& change : screenChanges_)
        if (change.picture > into->picture)
            runs.insert(runs.end(), change.blocks.begin(), change.blocks.end());
    mergeIntoRuns(&runs);
    QImage& img = into->image;
    uchar* dstBase = const_cast<uchar*>(img.constBits());
    const qsizetype dstStride = img.bytesPerLine();
    for (const QRect& r : runs) {
        const QRect clipped = r & QRect(0, 0, f->width, f->height);
        stats_.convertedPixels += quint64(clipped.width()) * quint64(clipped.height());
        for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
            const uint8_t* src = f->data[0] + qsizetype(y) * f->linesize[0] + clipped.left() * 3;
            auto* dst = reinterpret_cast<quint32*>(dstBase + y * dstStride) + clipped.left();
            bgr24ToRgb32(src, dst, clipped.width());
        }
    }
    into->picture = screenPicture_;
    return true;
}

bool VideoDecoderCore::convertFrame(const void* frameVoid, DecodedVideoFrame* out) {
    const AVFrame* f = static_cast<const AVFrame*>(frameVoid);
    if (f->width <= 0 || f->height <= 0 || f->width > 16384 || f->height > 16384) return false;
    const auto srcFormat = AVPixelFormat(f->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(srcFormat);
    if (!desc) return false;
    const bool alpha = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    // The same scaler settings as ffmpeg's own format conversion, so pictures match it.
    if (!av_->sws || av_->swsWidth != f->width || av_->swsHeight != f->height ||
        av_->swsFormat != f->format) {
        sws_freeContext(av_->sws);
        av_->freeBands();
        ++av_->swsGeneration;
        av_->sws = sws_getContext(f->width, f->height, srcFormat, f->width, f->height, AV_PIX_FMT_RGB32,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
        av_->swsWidth = f->width;
        av_->swsHeight = f->height;
        av_->swsFormat = f->format;
        av_->swsColorspace = av_->swsRange = -1;
    }
    if (!av_->sws) return false;
    const int colorspace = f->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(f->colorspace);
    const int fullRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    if (colorspace != av_->swsColorspace || fullRange != av_->swsRange) {
        applyColour(av_->sws, colorspace, fullRange);
        av_->freeBands();
        ++av_->swsGeneration;
        av_->swsColorspace = colorspace;
        av_->swsRange = fullRange;
    }
    const bool screen = paintsInPlace(codecId_);
    PoolImage* pooled =
        takeImage(f->width, f->height, format, screen ? screenPicture_ : std::numeric_limits<quint64>::max());
    if (!pooled) return false;
    // Written through constBits: the pool checked that no one else holds this image. A screen
    // picture the image showed a few pictures ago needs only the blocks changed since; another
    // picture only the bands of rows whose samples differ from those the image was made from.
    const bool updated = screen ? convertChanged(f, pooled) : convertChangedRows(f, pooled);
    if (!updated) {
        uint8_t* dst[4] = {const_cast<uchar*>(pooled->image.constBits()), nullptr, nullptr, nullptr};
        int dstStride[4] = {int(pooled->image.bytesPerLine()), 0, 0, 0};
        sws_scale(av_->sws, f->data, f->linesize, 0, f->height, dst, dstStride);
        stats_.convertedPixels += quint64(f->width) * quint64(f->height);
    }
    if (screen) {
        pooled->picture = screenPicture_;
    } else {
        pooled->picture = ++convertedPictures_;
        keepSource(f, pooled);
    }
    out->image = pooled->image;
    return true;
}

void VideoDecoderCore::keepSource(const void* frameVoid, PoolImage* into) {
    const AVFrame* f = static_cast<const AVFrame*>(frameVoid);
    into->source.reset();
    if (!convertsRowByRow(f)) return;
    AVFrame* copy = av_frame_clone(f);
    if (!copy) return;
    into->source = std::shared_ptr<AVFrame>(copy, [](AVFrame* p) { av_frame_free(&p); });
    into->sourceGeneration = av_->swsGeneration;
}

bool VideoDecoderCore::makeBands(const void* frameVoid) {
    const AVFrame* f = static_cast<const AVFrame*>(frameVoid);
    auto& av = *av_;
    if (av.bandsMade) return av.bandsUsable;
    av.bandsMade = true;
    const auto format = AVPixelFormat(f->format);
    const bool fullRange = av.swsRange == 1;
    if (f->height >= kBandRows) {
        av.bandSws = sws_getContext(f->width, kBandRows, format, f->width, kBandRows, AV_PIX_FMT_RGB32,
                                    SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (av.bandSws) applyColour(av.bandSws, av.swsColorspace, fullRange);
    }
    const int tail = f->height % kBandRows;
    if (tail) {
        av.tailSws = sws_getContext(f->width, tail, format, f->width, tail, AV_PIX_FMT_RGB32, SWS_BICUBIC,
                                    nullptr, nullptr, nullptr);
        if (av.tailSws) applyColour(av.tailSws, av.swsColorspace, fullRange);
    }
    av.bandsUsable = (f->height < kBandRows || av.bandSws) && (!tail || av.tailSws);
    return av.bandsUsable;
}

bool VideoDecoderCore::convertChangedRows(const void* frameVoid, PoolImage* into) {
    const AVFrame* f = static_cast<const AVFrame*>(frameVoid);
    const AVFrame* old = into->source.get();
    if (!old || into->sourceGeneration != av_->swsGeneration || !convertsRowByRow(f) ||
        old->format != f->format || old->width != f->width || old->height != f->height)
        return false;
    if (!makeBands(f)) return false;
    uchar* base = const_cast<uchar*>(into->image.constBits());
    const qsizetype stride = into->image.bytesPerLine();
    int dstStride[4] = {int(stride), 0, 0, 0};
    for (int y = 0; y < f->height; y += kBandRows) {
        const int rows = std::min(kBandRows, f->height - y);
        if (sameRows(f, old, y, rows)) continue;
        // Each band is a whole picture to its own scaler, so the scaler keeps no state between bands.
        const uint8_t* src[4] = {f->data[0] + qsizetype(y) * f->linesize[0],
                                 f->data[1] + qsizetype(y / 2) * f->linesize[1],
                                 f->data[2] + qsizetype(y / 2) * f->linesize[2], nullptr};
        uint8_t* dst[4] = {base + y * stride, nullptr, nullptr, nullptr};
        sws_scale(rows == kBandRows ? av_->bandSws : av_->tailSws, src, f->linesize, 0, rows, dst, dstStride);
        stats_.convertedPixels += quint64(f->width) * quint64(rows);
    }
    return true;
}

} // namespace media
