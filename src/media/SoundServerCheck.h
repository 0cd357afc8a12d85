#pragma once
// Asks the sound server, before the platform's audio layer opens a stream, whether it takes a stream
// of this format on this device. The platform's layer (Qt 6.4 on PulseAudio) waits for a refused stream
// without end, which would hang the audio thread and whoever later waits for it; a refusal found here
// becomes a reason instead.

#include <QByteArray>
#include <QString>
#include <optional>

namespace media {

struct StreamRequest {
    bool playback = true;
    QByteArray deviceId; // the sound server's name of the device; empty for its default
    int sampleRate = 48000;
    int channels = 2;
    bool floatSamples = false;
};

// The server's reason when it refuses such a stream; nothing when it takes it, and nothing when no
// sound server answers at all (the platform's layer then reports that itself).
std::optional<QString> soundServerRefusal(const StreamRequest& request);

} // namespace media
