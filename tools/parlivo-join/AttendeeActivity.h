#pragma once
// What the headless attendee does once it is in the meeting, beside joining: posts the chat lines it
// was given, watches the shared screen (optionally writing the current picture as PNG at an interval),
// listens to the conference audio (through the audio output, or into WAV files), and keeps the
// figures for the closing summary line. It follows the bus like the screens do: every connection
// success (first join and rejoin) makes a new shared-screen stream and a new audio stream.

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "media/AudioPlayer.h"
#include "media/VideoDecoder.h"
#include "model/presentation/ConnectionDiagnostics.h"

namespace platform {
class Timer;
}

struct ActivityOptions {
    QStringList chat;   // posted once, in order, when the client ID is first known
    bool watch = false; // play the shared screen
    QString framesOut;  // with watch: a directory for frame-NNNN.png and frame.png
    double everySeconds = 2;
    bool listen = false; // play the conference audio
    QString audioOut;    // with listen: a WAV file instead of the audio output
};

class AttendeeActivity : public QObject {
    Q_OBJECT
public:
    explicit AttendeeActivity(ActivityOptions options, QObject* parent = nullptr);
    ~AttendeeActivity() override;

    // Checks the options (the frames directory can be made, the interval is usable); the reason on failure.
    bool prepare(QString* error);
    // The closing figures; call before the meeting's models are destroyed.
    QJsonObject summary();
    QStringList audioFiles() const { return audioFiles_; }

private:
    void onConnected();
    void onConnectionLost();
    void onClientIdSet();
    void startWatching();
    void startListening();
    void poll();
    void writeFrame();
    // the file for the n-th audio stream of the run: FILE.wav, then FILE.2.wav, ...
    QString audioPathFor(int index) const;

    struct VideoTotals {
        quint64 decoded = 0;
        quint64 errors = 0;
    };
    struct AudioTotals {
        quint64 framesPlayed = 0;
        quint64 silenceFrames = 0;
        quint64 underruns = 0;
        double seconds = 0;
        double sumSquares = 0;
        quint64 levelSamples = 0;
        double peak = 0;
        int lastLatencyUs = -1;
    };

    ActivityOptions options_;
    // the connection's figures for the closing line ("connection"), as the app's panel shows them
    ConnectionDiagnostics diagnostics_;
    bool chatPosted_ = false;
    int chatSent_ = 0;
    int chatRefused_ = 0;
    int chatReceived_ = 0;
    int chatHistory_ = 0;
    int connections_ = 0; // connection successes; all but the first are rejoins
    int losses_ = 0;

    // video: the decoder of the current stream and what earlier ones did
    QPointer<media::VideoDecoder> decoder_;
    media::VideoDecoder::Stats decoderLast_;
    VideoTotals videoDone_;
    qint64 firstFrameMs_ = -1;
    qint64 lastFrameMs_ = -1;
    QSize pictureSize_;
    int framesWritten_ = 0;
    QString frameError_;

    // audio: the player of the current stream and what earlier ones did
    QPointer<media::AudioPlayer> player_;
    media::AudioPlayer::Stats playerLast_;
    AudioTotals audioDone_;
    int audioStreams_ = 0;
    QStringList audioFiles_;
    QString audioError_;

    platform::Timer* pollTimer_ = nullptr;
    platform::Timer* frameTimer_ = nullptr;
};
