#include "SoundServerCheck.h"

#include "Logging.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace media {

std::optional<QString> soundServerRefusal(const StreamRequest& request) {
    pa_sample_spec format;
    format.format = request.floatSamples ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
    format.rate = uint32_t(request.sampleRate);
    format.channels = uint8_t(request.channels);
    if (!pa_sample_spec_valid(&format)) return QStringLiteral("the sound format is not valid");
    int error = 0;
    // the server's address, cookie and default devices come from the environment, as for the platform
    pa_simple* stream =
        pa_simple_new(nullptr, "parlivo", request.playback ? PA_STREAM_PLAYBACK : PA_STREAM_RECORD,
                      request.deviceId.isEmpty() ? nullptr : request.deviceId.constData(), "format check",
                      &format, nullptr, nullptr, &error);
    if (stream) {
        pa_simple_free(stream);
        return std::nullopt;
    }
    switch (error) {
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_INVALIDSERVER:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_TIMEOUT:
        // no sound server to ask, or none that answers: the platform finds no device by itself
        qCDebug(lcMedia) << "no sound server answered the format check:" << pa_strerror(error);
        return std::nullopt;
    default:
        return QString::fromUtf8(pa_strerror(error));
    }
}

} // namespace media
