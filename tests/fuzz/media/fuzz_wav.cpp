// Hostile WAV bytes through the reader the microphone's file source uses.
#include "media/WavFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    media::WavData wav;
    QString error;
    if (media::WavReader::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &wav,
                                &error)) {
        if (wav.channels < 1 || wav.sampleRate < 1 || qint64(wav.samples.size()) * 2 > qint64(size))
            __builtin_trap();
    }
    return 0;
}
