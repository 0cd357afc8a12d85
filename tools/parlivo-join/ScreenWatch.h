#pragma once
// --count-frames: the headless attendee plays the shared screen as the meeting screen does (a new
// stream at every connection success, then "clientReady") and prints, once a second, how many pictures
// its decoder has made since the start: {"screen": {"decoded": N, "messages": M, "streams": S}, "t": ms}.
// Fault tests compare the rate of pictures with and without loss on the path.

#include <QObject>
#include <QPointer>
#include <QTextStream>

#include "media/VideoDecoder.h"

namespace platform {
class Timer;
}

class ScreenWatch : public QObject {
    Q_OBJECT
public:
    explicit ScreenWatch(QObject* parent = nullptr);
    ~ScreenWatch() override;

    QJsonObject figures() const;

signals:
    void report(const QJsonObject& line);

private:
    void onConnected();
    void fold(); // adds the current decoder's counts to the totals of the earlier streams

    QPointer<media::VideoDecoder> decoder_;
    media::VideoDecoder::Stats done_;
    int streams_ = 0;
    platform::Timer* tick_ = nullptr;
};
