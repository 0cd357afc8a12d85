#pragma once
// What the meeting and chat screen tests share: an in-process media server that the client reaches
// through in-memory pipes (for every address it tries), a virtual clock, the meeting parameters, a screen
// shown in a screen stack of an offscreen window sized like the emulated device, screenshots under the
// build tree, and a screen video (FLV codec 3) encoder for pictures the test knows.

#include "component/navigator/ViewNavigator.h"
#include "platform/DeviceInfo.h"
#include "platform/Timer.h"
#include "platform/VirtualClock.h"
#include "rtmp/server/RtmpServer.h"
#include "rtmp/server/ServerSession.h"
#include "rtmp/transport/TransportPipe.h"
#include "views/BaseView.h"

#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <functional>
#include <memory>


namespace ui3 {

// ---- pictures ----
// A key frame of screen video v1 showing `image` (its size must be a multiple of the block size):
// blocks from the bottom-left, rows bottom-up, BGR, each block zlib-compressed.
QByteArray screenVideoKeyFrame(const QImage& image, int blockWidth = 64, int blockHeight = 32);
// A shared "slide": four solid panels (red top left, green top right, blue bottom left, yellow bottom
// right) on white, with a title bar across the top.
QImage slide(const QSize& size);
// Mean colour of a square around a point of an image.
QColor meanColour(const QImage& image, const QPoint& centre, int radius = 4);
bool near(const QColor& a, const QColor& b, int tolerance = 40);

// ---- the media server ----
class FakeMediaServer : public QObject {
    Q_OBJECT
public:
    struct Call {
        quint64 session;
        QString method;
        QVariantList arguments;
    };

    FakeMediaServer();
    ~FakeMediaServer() override;

    rtmp::RtmpServer server;
    QList<Call> calls;
    // Answered to every getChatHistory.
    QVariantList chatHistory;
    // Relay a posted message to every client as "receiveChat" (the client's own echo included).
    bool relayChat = true;
    int connects = 0;

    QList<Call> callsOf(const QString& method) const;
    int count(const QString& method) const { return int(callsOf(method).size()); }
    rtmp::ServerSession* lastClient() const;
    // The clientId the last client was given.
    QString lastClientId() const { return lastClientId_; }
    void callClient(const QString& method, const QVariantList& arguments);
    // Publishes a live stream of the meeting's application (the first client's application path).
    rtmp::LocalPublisher* publish(const QString& name);
    // Ends every client's connection from the server's side.
    void dropClients();
    // The names the last client plays.
    QStringList playedStreams() const;

private:
    void onCall(rtmp::ServerSession& session, rtmp::ServerCall& call);
    platform::Timer pingTimer_;
    QString lastClientId_;
    QString app_;
    int nextClient_ = 1;
};

// ---- the environment of one test ----
// Let queued deliveries (pipes, decoded frames) run.
void settle(int rounds = 20);
// Moves virtual time in steps, letting the pipes work in between.
void advance(platform::VirtualClock& clock, qint64 ms, qint64 step = 100);
// Advances until `done` (true) or `ms` of virtual time pass (false).
bool pumpUntil(platform::VirtualClock& clock, const std::function<bool()>& done, qint64 ms = 20000);

// The meeting parameters of the tests, with `extra` pairs appended (a query string).
void setMeetingParameters(const QString& extra = QString());
// Emulates a device profile ("phone", "ipad", ...) held in `orientation`.
void useDevice(const QString& profile, platform::Orientation orientation = platform::Orientation::Default);

// An offscreen window with a screen stack whose first screen is `screenName`, sized like the active
// screen (and following it when the device turns).
class ScreenHost {
public:
    explicit ScreenHost(const QString& screenName);
    ~ScreenHost();
    QQuickWindow& window() { return window_; }
    ViewNavigator* stack() const { return stack_; }
    BaseView* view() const;
    template <class T>
    T* viewAs() const {
        return qobject_cast<T*>(view());
    }
    QQuickItem* find(const QString& objectName) const;
    QImage grab();
    // Saves a screenshot under the build tree (screenshots/<name>.png); returns its path.
    QString screenshot(const QString& name);
    // Centre of an item in window coordinates.
    static QPoint centreOf(const QQuickItem* item);
    void click(const QQuickItem* item);

private:
    void fitWindow();
    QQmlEngine engine_;
    QQuickWindow window_;
    QQuickItem* root_ = nullptr;
    QPointer<ViewNavigator> stack_;
    QMetaObject::Connection sizeConnection_;
};

} // namespace ui3
