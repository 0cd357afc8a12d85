#pragma once
// The ffmpeg command line as an independent RTMP peer: a publisher of generated test media, a maker of
// FLV files, and a player that decodes what a server sends and counts the decoded frames.

#include "interop_process.h"

#include <QMap>

namespace interop {

struct TestMedia {
    QString videoCodec = QStringLiteral("flv1");       // ffmpeg encoder: flv1, flashsv2, libx264, ...
    QString audioCodec = QStringLiteral("nellymoser"); // libspeex, nellymoser, aac, ... or empty for none
    QString size = QStringLiteral("320x240");
    int frameRate = 10;
    double seconds = 2.0;
    QString videoBitrate;       // e.g. "4M"; empty: the encoder's default
    QStringList extraVideoArgs; // e.g. {"-preset", "ultrafast"}

    // The audio sample rate the codec takes in FLV (Speex only runs at 16 kHz there).
    int audioRate() const;
    // ffmpeg input and encoding arguments, without the output.
    QStringList encodeArgs() const;
};

// Publishes generated media in real time (-re) to an rtmp:// address; ends by itself after `seconds`.
class FfmpegPublisher {
public:
    FfmpegPublisher();
    ~FfmpegPublisher();
    bool start(const QString& rtmpUrl, const TestMedia& media);
    bool waitForFinished(int timeoutMs) { return process_.waitForFinished(timeoutMs); }
    // Ends the publish cleanly ("q" on standard input, so ffmpeg unpublishes), then by signal.
    void stop();
    ChildProcess& process() { return process_; }

private:
    ChildProcess process_{QStringLiteral("ffmpeg publisher")};
};

// Writes an FLV file of generated media (not in real time). False with ffmpeg's output in `error`.
bool makeFlvFile(const QString& path, const TestMedia& media, QString* error = nullptr);

// Plays an rtmp:// address and decodes everything (-f framecrc), counting decoded frames per stream.
class FfmpegPlayer {
public:
    FfmpegPlayer();
    ~FfmpegPlayer();
    // `extraInputArgs` go before -i (for example {"-rtmp_live", "live"}).
    bool start(const QString& rtmpUrl, const QStringList& extraInputArgs = {});
    bool waitForFinished(int timeoutMs) { return process_.waitForFinished(timeoutMs); }
    void stop() { process_.stop(); }
    // Frames decoded per stream index, from the framecrc lines so far.
    QMap<int, int> framesPerStream() const;
    // Lines ffmpeg printed on its error output (decoding errors show here with -v error).
    QStringList errorLines() const;
    ChildProcess& process() { return process_; }

private:
    ChildProcess process_{QStringLiteral("ffmpeg player")};
};

} // namespace interop
