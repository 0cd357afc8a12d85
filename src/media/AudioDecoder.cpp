#include "AudioDecoder.h"

#include "FlvTag.h"
#include "Logging.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#include <speex/speex.h>

#include <cstring>

namespace media {

namespace {

AVCodecID avCodecFor(int format, bool sixteenBit) {
    switch (SoundFormat(format)) {
    case SoundFormat::LinearPcmPlatformEndian:
    case SoundFormat::LinearPcmLittleEndian:
        return sixteenBit ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_U8;
    case SoundFormat::Adpcm:
        return AV_CODEC_ID_ADPCM_SWF;
    case SoundFormat::Mp3:
    case SoundFormat::Mp38k:
        return AV_CODEC_ID_MP3;
    case SoundFormat::Nellymoser16kMono:
    case SoundFormat::Nellymoser8kMono:
    case SoundFormat::Nellymoser:
        return AV_CODEC_ID_NELLYMOSER;
    case SoundFormat::G711ALaw:
        return AV_CODEC_ID_PCM_ALAW;
    case SoundFormat::G711MuLaw:
        return AV_CODEC_ID_PCM_MULAW;
    case SoundFormat::Aac:
        return AV_CODEC_ID_AAC;
    default:
        return AV_CODEC_ID_NONE;
    }
}

QString avError(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// Frames one Speex packet may carry before the rest is taken as damage.
constexpr int kMaxSpeexFramesPerPacket = 32;

} // namespace

struct AudioDecoder::Av {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwrContext* swr = nullptr;
    int swrInRate = 0, swrInChannels = 0, swrInFormat = -1, swrOutRate = 0, swrOutChannels = 0;
    QByteArray aacConfig;

    Av() {
        frame = av_frame_alloc();
        packet = av_packet_alloc();
    }
    ~Av() {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
    }
};

struct AudioDecoder::Speex {
    void* state = nullptr;
    SpeexBits bits;
    int frameSize = 320;
    Speex() {
        state = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
        speex_decoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frameSize);
        speex_bits_init(&bits);
    }
    ~Speex() {
        speex_bits_destroy(&bits);
        speex_decoder_destroy(state);
    }
};

AudioDecoder::AudioDecoder() : av_(std::make_unique<Av>()) {
    installFfmpegLogging();
}

AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::canDecode(int soundFormat) {
    if (soundFormat == int(SoundFormat::Speex)) return true;
    const AVCodecID id = avCodecFor(soundFormat, true);
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

void AudioDecoder::setOutputFormat(int sampleRate, int channels) {
    wantRate_ = std::max(0, sampleRate);
    wantChannels_ = std::clamp(channels, 0, 8);
    if (wantRate_ > 0) outRate_ = wantRate_;
    if (wantChannels_ > 0) outChannels_ = wantChannels_;
}

void AudioDecoder::reset() {
    avcodec_free_context(&av_->ctx);
    av_->aacConfig.clear();
    speex_.reset();
    format_ = -1;
    codecKey_ = -1;
    if (wantRate_ == 0) outRate_ = 0;
    if (wantChannels_ == 0) outChannels_ = 0;
    lastError_.clear();
}

AudioDecoder::Result AudioDecoder::fail(const QString& message) {
    if (message != lastError_) qCWarning(lcMediaAudio).noquote() << "audio packet not decoded:" << message;
    lastError_ = message;
    return Result::Error;
}

bool AudioDecoder::openCodec(int format, int rate, int channels, bool sixteenBit, QByteArrayView extradata) {
    avcodec_free_context(&av_->ctx);
    const AVCodec* codec = avcodec_find_decoder(avCodecFor(format, sixteenBit));
    if (!codec) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return false;
    ctx->sample_rate = rate;
    av_channel_layout_default(&ctx->ch_layout, channels);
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
    const int err = avcodec_open2(ctx, codec, nullptr);
    if (err < 0) {
        lastError_ = QStringLiteral("cannot open the %1 decoder: %2")
                         .arg(soundFormatName(SoundFormat(format)), avError(err));
        avcodec_free_context(&ctx);
        return false;
    }
    av_->ctx = ctx;
    return true;
}

AudioDecoder::Result AudioDecoder::decode(QByteArrayView body, std::vector<qint16>* pcm) {
    // Some servers send empty audio messages around stream starts: nothing to play, nothing wrong.
    if (body.isEmpty()) return Result::Decoded;
    const auto header = parseAudioTagHeader(body);
    if (!header) return fail(QStringLiteral("audio tag too short"));
    const int format = int(header->format);
    if (!canDecode(format)) return Result::Unsupported;
    const QByteArrayView payload = body.sliced(header->headerSize);
    if (format != format_) {
        // A new codec: nothing of the old one carries over.
        avcodec_free_context(&av_->ctx);
        av_->aacConfig.clear();
        speex_.reset();
        codecKey_ = -1;
        format_ = format;
    }
    if (header->format == SoundFormat::Speex) return decodeSpeex(payload, pcm);

    if (header->format == SoundFormat::Aac) {
        if (header->aacPacketType == 0) {
            if (payload.isEmpty()) return fail(QStringLiteral("empty AAC config"));
            if (!av_->ctx || payload != QByteArrayView(av_->aacConfig)) {
                av_->aacConfig = payload.toByteArray();
                if (!openCodec(format, header->nominalRateHz(), header->channels(), true, payload))
                    return fail(QStringLiteral("AAC config refused"));
            }
            return Result::Config;
        }
        if (header->aacPacketType != 1)
            return fail(QStringLiteral("unknown AAC packet type %1").arg(header->aacPacketType));
        if (!av_->ctx) return fail(QStringLiteral("AAC frame before its config"));
        return decodeAv(payload, pcm);
    }

    const int rate = header->codedRateHz();
    const int key = (format << 24) ^ (rate << 4) ^ (header->channels() << 1) ^ (header->sixteenBit ? 1 : 0);
    if (!av_->ctx || key != codecKey_) {
        codecKey_ = key;
        if (!openCodec(format, rate, header->channels(), header->sixteenBit, {}))
            return fail(QStringLiteral("cannot open the %1 decoder").arg(soundFormatName(header->format)));
    }
    return decodeAv(payload, pcm);
}

AudioDecoder::Result AudioDecoder::decodeSpeex(QByteArrayView payload, std::vector<qint16>* pcm) {
    if (!speex_) speex_ = std::make_unique<Speex>();
    if (payload.isEmpty()) return Result::Decoded;
    speex_bits_read_from(&speex_->bits, const_cast<char*>(payload.data()), int(payload.size()));
    std::vector<spx_int16_t> out(size_t(speex_->frameSize));
    Result result = Result::Decoded;
    for (int n = 0; n < kMaxSpeexFramesPerPacket; ++n) {
        // Fewer than 5 bits, or the terminator code, ends the packet.
        if (speex_bits_remaining(&speex_->bits) < 5 || speex_bits_peek_unsigned(&speex_->bits, 5) == 0xf)
            break;
        const int ret = speex_decode_int(speex_->state, &speex_->bits, out.data());
        if (ret == -1) break;
        if (ret < 0) {
            result = fail(QStringLiteral("damaged Speex frame"));
            break;
        }
        const quint8* planes[1] = {reinterpret_cast<const quint8*>(out.data())};
        if (!resample(planes, speex_->frameSize, 16000, 1, AV_SAMPLE_FMT_S16, pcm))
            return fail(QStringLiteral("cannot convert Speex audio"));
    }
    return result;
}

AudioDecoder::Result AudioDecoder::decodeAv(QByteArrayView payload, std::vector<qint16>* pcm) {
    if (payload.isEmpty()) return Result::Decoded;
    AVPacket* pkt = av_->packet;
    if (av_new_packet(pkt, int(payload.size())) < 0) return fail(QStringLiteral("out of memory"));
    std::memcpy(pkt->data, payload.data(), size_t(payload.size()));
    int err = avcodec_send_packet(av_->ctx, pkt);
    av_packet_unref(pkt);
    if (err < 0 && err != AVERROR(EAGAIN)) {
        avcodec_flush_buffers(av_->ctx);
        return fail(avError(err));
    }
    for (;;) {
        err = avcodec_receive_frame(av_->ctx, av_->frame);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) break;
        if (err < 0) {
            avcodec_flush_buffers(av_->ctx);
            return fail(avError(err));
        }
        const AVFrame* f = av_->frame;
        const bool ok = resample(f->extended_data, f->nb_samples, f->sample_rate, f->ch_layout.nb_channels,
                                 f->format, pcm);
        av_frame_unref(av_->frame);
        if (!ok) return fail(QStringLiteral("cannot convert decoded audio"));
    }
    return Result::Decoded;
}

bool AudioDecoder::resample(const quint8* const* data, int frames, int rate, int channels, int sampleFormat,
                            std::vector<qint16>* pcm) {
    if (frames <= 0) return true;
    if (rate <= 0 || channels <= 0 || channels > 8) return false;
    if (outRate_ == 0) outRate_ = rate;
    if (outChannels_ == 0) outChannels_ = std::min(channels, 2);
    if (!pcm) return true;
    if (sampleFormat == AV_SAMPLE_FMT_S16 && rate == outRate_ && channels == outChannels_) {
        const auto* s = reinterpret_cast<const qint16*>(data[0]);
        pcm->insert(pcm->end(), s, s + qint64(frames) * channels);
        return true;
    }
    Av& a = *av_;
    if (!a.swr || a.swrInRate != rate || a.swrInChannels != channels || a.swrInFormat != sampleFormat ||
        a.swrOutRate != outRate_ || a.swrOutChannels != outChannels_) {
        swr_free(&a.swr);
        AVChannelLayout in, out;
        av_channel_layout_default(&in, channels);
        av_channel_layout_default(&out, outChannels_);
        if (swr_alloc_set_opts2(&a.swr, &out, AV_SAMPLE_FMT_S16, outRate_, &in, AVSampleFormat(sampleFormat),
                                rate, 0, nullptr) < 0 ||
            swr_init(a.swr) < 0) {
            swr_free(&a.swr);
            return false;
        }
        a.swrInRate = rate;
        a.swrInChannels = channels;
        a.swrInFormat = sampleFormat;
        a.swrOutRate = outRate_;
        a.swrOutChannels = outChannels_;
    }
    const int maxOut = swr_get_out_samples(a.swr, frames);
    if (maxOut < 0) return false;
    const size_t start = pcm->size();
    pcm->resize(start + size_t(maxOut) * size_t(outChannels_));
    quint8* outPlanes[1] = {reinterpret_cast<quint8*>(pcm->data() + start)};
    const int got = swr_convert(a.swr, outPlanes, maxOut, const_cast<const uint8_t**>(data), frames);
    if (got < 0) {
        pcm->resize(start);
        return false;
    }
    pcm->resize(start + size_t(got) * size_t(outChannels_));
    return true;
}

} // namespace media
