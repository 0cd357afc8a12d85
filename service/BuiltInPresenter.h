#pragma once
// The meeting's own presenter: a media file looped as the desktop stream, with the "frame" record that
// tells its size and "mouse" records that move the pointer, by themselves along a slow figure of eight
// or where the admin API puts it.

#include "FlvLoop.h"

#include "platform/Timer.h"
#include "rtmp/server/RtmpServer.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace service {

class BuiltInPresenter : public QObject {
    Q_OBJECT
public:
    // `label` names the meeting in the log.
    BuiltInPresenter(rtmp::RtmpServer& server, QString app, QString stream, QString label,
                     int pointerIntervalMs, QObject* parent = nullptr);
    ~BuiltInPresenter() override;

    // Reads the file to loop. False with the reason when it cannot be used.
    bool load(const QString& flvPath, QString* error);
    bool available() const { return bool(media_); }
    bool isRunning() const { return loop_ && loop_->isRunning(); }

    // Publishes the desktop stream at the given screen size. False when there is no file or somebody
    // else publishes the stream.
    bool start(int width, int height, QString* error);
    void stop();
    // Thousandths of the screen's width and height (0..1000); stops the pointer's own motion.
    bool movePointer(int x, int y, QString* error);
    // A new size goes out as a new frame record while sharing.
    void setScreenSize(int width, int height);

private:
    void sendFrameRecord();
    void sendPointer();
    void pointerStep();

    rtmp::RtmpServer& server_;
    QString app_;
    QString stream_;
    QString label_;
    int pointerIntervalMs_;
    int width_ = 1280;
    int height_ = 800;

    std::shared_ptr<const FlvMedia> media_;
    QPointer<rtmp::LocalPublisher> publisher_;
    std::unique_ptr<FlvLoop> loop_;
    quint32 timestamp_ = 0;
    platform::Timer pointerTimer_;
    bool pointerAuto_ = true;
    int pointerStep_ = 0;
    int pointerX_ = 500;
    int pointerY_ = 500;
};

} // namespace service
