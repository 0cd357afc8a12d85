#pragma once
// A media file played as a live stream over and over: the audio and video tags of an FLV file, paced
// by their timestamps on the platform clock, with timestamps that keep rising from one round to the
// next so players see one endless stream. The file is read once, whole, into memory (it is small demo
// media; a size cap guards against anything else).

#include "platform/Timer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace service {

struct FlvMedia {
    struct Tag {
        quint8 type = 0;         // 8 audio, 9 video
        quint32 timestampMs = 0; // from the first tag kept
        QByteArray body;
    };
    QString path;
    QList<Tag> tags;
    quint32 periodMs = 0; // one round: the last timestamp plus one tag interval
    int videoCodec = -1;  // FLV codec id of the first video tag, -1 without video
    int audioFormat = -1; // FLV sound format of the first audio tag, -1 without audio

    // Reads the file. Script tags, encrypted tags and AVC end-of-sequence tags are left out (a looped
    // stream never ends). Nothing with an error message when the file cannot be read, is not FLV, is
    // larger than `maxBytes` or holds no audio or video.
    static std::shared_ptr<const FlvMedia> load(const QString& path, QString* error,
                                                qint64 maxBytes = 64 * 1024 * 1024);
};

class FlvLoop : public QObject {
    Q_OBJECT
public:
    // Gets each tag with the timestamp it goes out with.
    using Sink = std::function<void(const FlvMedia::Tag& tag, quint32 timestampMs)>;

    FlvLoop(std::shared_ptr<const FlvMedia> media, Sink sink, QObject* parent = nullptr);
    ~FlvLoop() override;

    // Starts from the first tag with timestamp 0, now.
    void start();
    void stop();
    bool isRunning() const { return running_; }
    const FlvMedia& media() const { return *media_; }

    int roundsCompleted() const { return rounds_; }
    quint64 tagsSent() const { return sent_; }

    // When the loop falls further behind the clock than this (the process was stopped, say), it
    // skips ahead instead of sending everything it missed at once.
    static constexpr qint64 kMaxLagMs = 2000;

signals:
    // Before the first tag of every round, the first one included.
    void roundStarting(int round);

private:
    void tick();

    std::shared_ptr<const FlvMedia> media_;
    Sink sink_;
    platform::Timer timer_;
    bool running_ = false;
    qint64 startMs_ = 0;
    qint64 offsetMs_ = 0;
    int index_ = 0;
    int rounds_ = 0;
    quint64 sent_ = 0;
};

} // namespace service
