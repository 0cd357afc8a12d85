#pragma once
// Shared pieces of the screen tests: the real shell (or a piece of QML) in an offscreen window with the
// software scene graph, taps and typing on found items, screenshots under the build tree, a web API
// the test answers for, and a meeting server on a loopback port.

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

#include "platform/DeviceInfo.h"
#include "rtmp/server/RtmpServer.h"

class ParlivoMobile;
class TabbedViewNavigator;
class ViewNavigator;
class BaseView;

namespace ui {

// Once per test program: software rendering, a private data directory, the log kept quiet.
void initTestProgram();
// Back to a known state between tests: empty parameter set, no meeting, default settings, the
// application's life reset, the given device profile held upright.
void resetState(const QString& profile = QStringLiteral("phone"));
void setDevice(const QString& profile, platform::Orientation orientation = platform::Orientation::Default);

// An item of the window by objectName (open pop-ups included); the first visible one wins.
QQuickItem* find(QQuickWindow* window, const QString& objectName);
// The same within one item (a screen that shares names with the one below it).
QQuickItem* find(QQuickItem* root, const QString& objectName);
template <class T> T* findAs(QQuickWindow* window, const QString& objectName) {
    return qobject_cast<T*>(find(window, objectName));
}
// A tap in the middle of the item.
void tap(QQuickWindow* window, QQuickItem* item);
void tapAt(QQuickWindow* window, QPointF scenePoint);
// Gives the item the focus with a tap, then types.
void typeInto(QQuickWindow* window, QQuickItem* field, const QString& text);
void pressEnter(QQuickWindow* window);
// Lets queued deliveries and deferred deletions run.
void settle();

// Deletes the window's items and lets the scene graph sync once, so the textures they used are freed
// while the window's render context still exists (after the window is gone nothing frees them).
void releaseScene(QQuickWindow& view, QQuickItem* root);

// Saves the window's picture as <build>/screenshots/<name>.png; returns the path.
QString screenshot(QQuickWindow* window, const QString& name);
QString screenshotDir();

// A window showing QML text (imports QtQuick and Parlivo for it).
struct QmlWindow {
    explicit QmlWindow(const QString& body, QSize size = QSize(750, 1334));
    ~QmlWindow();
    QQuickItem* root() const { return view.rootObject(); }
    QQuickView view;
};

// The application shell in a window of the device's screen, drawn at the device's pixel ratio.
struct Shell {
    Shell();
    ~Shell();
    ParlivoMobile* app() const;
    TabbedViewNavigator* tabs() const;
    ViewNavigator* stack(int index) const;
    BaseView* screen(int index) const;
    template <class T> T* screenAs(int index) const { return qobject_cast<T*>(screen(index)); }
    QQuickWindow* window() { return &view; }
    void fitStage();
    QQmlEngine engine;
    QQuickWindow view;
    QPointer<QQuickItem> root;
};

// The service's web API: each path answers the test's text; requests are recorded.
class FakeWebApi {
public:
    FakeWebApi();
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    QHttpServer http;
    quint16 port = 0;
    QByteArray settingsAnswer;
    QByteArray signupAnswer;
    QStringList settingsQueries;
    QList<QByteArray> signupBodies;
};

// A meeting server on 127.0.0.1 that accepts every connect.
class MeetingServer {
public:
    MeetingServer();
    quint16 port() const;
    int connectCount() const { return connects; }
    // The settings answer of a meeting on this server.
    QByteArray settings(const QString& extra = QString()) const;
    rtmp::RtmpServer server;
    int listener = -1;
    int connects = 0;
    // the attendee name of each connect (its second argument)
    QStringList attendeeNames;
};

} // namespace ui
