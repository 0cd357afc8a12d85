#include "BuiltInPresenter.h"
#include "ServiceLogging.h"

#include <cmath>

namespace service {

using rtmp::AmfValue;

BuiltInPresenter::BuiltInPresenter(rtmp::RtmpServer& server, QString app, QString stream, QString label,
                                   int pointerIntervalMs, QObject* parent)
    : QObject(parent), server_(server), app_(std::move(app)), stream_(std::move(stream)),
      label_(std::move(label)), pointerIntervalMs_(pointerIntervalMs) {
    connect(&pointerTimer_, &platform::Timer::timeout, this, &BuiltInPresenter::pointerStep);
}

BuiltInPresenter::~BuiltInPresenter() {
    stop();
}

bool BuiltInPresenter::load(const QString& flvPath, QString* error) {
    media_ = FlvMedia::load(flvPath, error);
    return bool(media_);
}

bool BuiltInPresenter::start(int width, int height, QString* error) {
    if (isRunning()) return true;
    if (!media_) {
        if (error) *error = QStringLiteral("the meeting has no presenter file");
        return false;
    }
    publisher_ = server_.publishLocal(app_, stream_);
    if (!publisher_) {
        if (error) *error = QStringLiteral("somebody else is sharing the screen");
        return false;
    }
    width_ = width;
    height_ = height;
    loop_ = std::make_unique<FlvLoop>(media_, [this](const FlvMedia::Tag& tag, quint32 ts) {
        if (!publisher_) return;
        timestamp_ = ts;
        if (tag.type == 9)
            publisher_->sendVideo(ts, tag.body);
        else
            publisher_->sendAudio(ts, tag.body);
    });
    timestamp_ = 0;
    sendFrameRecord();
    loop_->start();
    pointerAuto_ = pointerIntervalMs_ > 0;
    if (pointerAuto_) pointerTimer_.start(pointerIntervalMs_);
    sendPointer();
    qCInfo(lcMeeting) << label_ << "built-in presenter started with" << media_->tags.size()
                      << "tags per round of" << media_->periodMs << "ms";
    return true;
}

void BuiltInPresenter::stop() {
    pointerTimer_.stop();
    if (loop_) loop_->stop();
    loop_.reset();
    if (publisher_) {
        publisher_->close();
        qCInfo(lcMeeting) << label_ << "built-in presenter stopped";
    }
    publisher_.clear();
}

void BuiltInPresenter::setScreenSize(int width, int height) {
    width_ = width;
    height_ = height;
    sendFrameRecord();
}

void BuiltInPresenter::sendFrameRecord() {
    if (!publisher_) return;
    rtmp::AmfMembers record{{QStringLiteral("type"), QStringLiteral("frame")},
                            {QStringLiteral("width"), width_},
                            {QStringLiteral("height"), height_}};
    if (media_ && media_->videoCodec >= 0)
        record << rtmp::AmfMember{QStringLiteral("videocodecid"), media_->videoCodec};
    // Kept as the stream's metadata, so a player that comes later gets the size first.
    publisher_->sendMetaData(AmfValue::ecmaArray(record), timestamp_);
}

void BuiltInPresenter::sendPointer() {
    if (!publisher_) return;
    publisher_->sendData(QStringLiteral("onMetaData"),
                         {AmfValue::ecmaArray({{QStringLiteral("type"), QStringLiteral("mouse")},
                                               {QStringLiteral("x"), pointerX_},
                                               {QStringLiteral("y"), pointerY_}})},
                         timestamp_);
}

void BuiltInPresenter::pointerStep() {
    if (!pointerAuto_ || !publisher_) return;
    // A slow figure of eight over the middle of the screen.
    const double t = double(++pointerStep_) * 0.05;
    pointerX_ = int(std::lround(500 + 350 * std::sin(t)));
    pointerY_ = int(std::lround(500 + 250 * std::sin(2 * t)));
    sendPointer();
}

bool BuiltInPresenter::movePointer(int x, int y, QString* error) {
    if (x < 0 || x > 1000 || y < 0 || y > 1000) {
        if (error) *error = QStringLiteral("x and y are thousandths of the screen: 0 to 1000");
        return false;
    }
    if (!publisher_) {
        if (error) *error = QStringLiteral("the built-in presenter is not sharing");
        return false;
    }
    pointerAuto_ = false;
    pointerTimer_.stop();
    pointerX_ = x;
    pointerY_ = y;
    sendPointer();
    return true;
}

} // namespace service
