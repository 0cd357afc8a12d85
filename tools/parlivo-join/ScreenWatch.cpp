#include "ScreenWatch.h"

#include "control/EventBus.h"
#include "control/event/ConnectionEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "rtmp/client/MediaStream.h"

#include <QJsonObject>

ScreenWatch::ScreenWatch(QObject* parent) : QObject(parent), tick_(new platform::Timer(this)) {
    EventBus& bus = EventBus::getInstance();
    auto connected = [this](AbstractCorvaniEvent&) { onConnected(); };
    bus.subscribe(ConnectionEvent::NET_CONNECTION_ESTABLISHED, this, connected);
    bus.subscribe(ConnectionEvent::NET_CONNECTION_FOUND, this, connected);
    connect(tick_, &platform::Timer::timeout, this, [this] { emit report(figures()); });
    tick_->start(1000);
}

ScreenWatch::~ScreenWatch() {
    EventBus::getInstance().unsubscribeAll(this);
}

void ScreenWatch::fold() {
    if (!decoder_) return;
    const media::VideoDecoder::Stats s = decoder_->stats();
    done_.decoded += s.decoded;
    done_.messages += s.messages;
    done_.errors += s.errors;
    decoder_ = nullptr;
}

void ScreenWatch::onConnected() {
    MainViewPresentationModel* pm = StreamViewerModelLocator::getMainViewPresentationModel();
    if (!pm) return;
    fold();
    pm->closeDesktopStream();
    pm->createDesktopVideoStream();
    rtmp::MediaStream* stream = pm->desktopNetStream();
    if (!stream) return;
    // the decoder lives with its stream, as on the meeting screen
    auto* decoder = new media::VideoDecoder(stream);
    stream->setSink(decoder);
    decoder_ = decoder;
    ++streams_;
    stream->play(pm->desktopStreamPath());
    pm->clientReady();
}

QJsonObject ScreenWatch::figures() const {
    media::VideoDecoder::Stats now = done_;
    if (decoder_) {
        const media::VideoDecoder::Stats s = decoder_->stats();
        now.decoded += s.decoded;
        now.messages += s.messages;
        now.errors += s.errors;
    }
    const QJsonObject screen{{QStringLiteral("decoded"), double(now.decoded)},
                             {QStringLiteral("messages"), double(now.messages)},
                             {QStringLiteral("errors"), double(now.errors)},
                             {QStringLiteral("streams"), streams_}};
    return {{QStringLiteral("screen"), screen},
            {QStringLiteral("t"), double(platform::Clock::instance().monotonicMs())}};
}
