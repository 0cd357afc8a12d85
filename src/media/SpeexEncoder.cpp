#include "SpeexEncoder.h"

#include <speex/speex.h>

#include <algorithm>

namespace media {

struct SpeexEncoder::Bits {
    SpeexBits bits;
};

SpeexEncoder::SpeexEncoder(int quality, int framesPerPacket) : bits_(new Bits) {
    state_ = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_NB));
    speex_bits_init(&bits_->bits);
    setQuality(quality);
    setFramesPerPacket(framesPerPacket);
}

SpeexEncoder::~SpeexEncoder() {
    speex_bits_destroy(&bits_->bits);
    delete bits_;
    speex_encoder_destroy(state_);
}

void SpeexEncoder::setQuality(int quality) {
    quality_ = std::clamp(quality, 0, 10);
    speex_encoder_ctl(state_, SPEEX_SET_QUALITY, &quality_);
}

void SpeexEncoder::setFramesPerPacket(int frames) {
    const int n = std::clamp(frames, 1, kMaxFramesPerPacket);
    if (n == framesPerPacket_) return;
    framesPerPacket_ = n;
    discardPartial();
}

void SpeexEncoder::discardPartial() {
    speex_bits_reset(&bits_->bits);
    pending_ = 0;
}

bool SpeexEncoder::encode(const qint16* frame, QByteArray* tagBody) {
    // The encoder does not write to its input, whatever its signature says.
    speex_encode_int(state_, const_cast<spx_int16_t*>(frame), &bits_->bits);
    if (++pending_ < framesPerPacket_) return false;
    const int bytes = speex_bits_nbytes(&bits_->bits);
    tagBody->resize(1 + bytes);
    (*tagBody)[0] = char(kFlvAudioByte);
    speex_bits_write(&bits_->bits, tagBody->data() + 1, bytes);
    speex_bits_reset(&bits_->bits);
    pending_ = 0;
    return true;
}

} // namespace media
