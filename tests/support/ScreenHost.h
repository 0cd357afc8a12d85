#pragma once
// Where the screen tests show the real QML: an offscreen window sized like the emulated device's stage
// (following it when the device turns) holding one screen, a screen stack, a piece of QML or the whole
// application shell; the device and program state around it; screenshots under the build tree.

#include "component/navigator/ViewNavigator.h"
#include "platform/DeviceInfo.h"
#include "views/BaseView.h"

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class ParlivoMobile;
class TabbedViewNavigator;

namespace testsupport {

// ---- program and device ----
// Once per test program: software rendering, a private data directory, the QML log kept quiet, the
// texts in English whatever the machine's locale.
void initTestProgram();
// The texts' language for the screens made from now on ("de", "en"); returns the one installed.
QString useLanguage(const QString& code);
// Back to a known state between tests: no meeting, empty parameters, default settings (the data
// directory kept), the application's life reset, the given device profile held upright.
void resetState(const QString& profile = QStringLiteral("phone"));
// Emulates a device profile ("phone", "ipad", ...) held in `orientation`.
void useDevice(const QString& profile, platform::Orientation orientation = platform::Orientation::Default);
// The local store lives in `dir` for the whole test; `clearStore` empties it.
void useStoreIn(const QTemporaryDir& dir);
void clearStore();

// ---- screenshots ----
// $PARLIVO_SCREENSHOT_DIR (the build tree's, set per screen by the build), else screenshots/ beside
// the test program.
QString screenshotDir();
// Saves <dir>/<name>.png; returns its path, or nothing when it could not be saved.
QString saveScreenshot(const QImage& image, const QString& name);
// The window's picture, after queued work has run.
QString screenshot(QQuickWindow* window, const QString& name);

// Deletes the window's items (`root` and what it holds) and lets the scene graph sync once, so the
// textures they used are freed while the window's render context still exists (after the window is gone
// nothing frees them).
void releaseScene(QQuickWindow& window, QQuickItem* root);

// ---- one screen ----
class ScreenHost {
public:
    // An empty window; show() puts a screen in it. The host has its own engine unless given one (which
    // must outlive the host).
    explicit ScreenHost(QQmlEngine* engine = nullptr);
    // A screen stack whose first screen is `firstScreen`.
    explicit ScreenHost(const QString& firstScreen);
    ~ScreenHost();
    ScreenHost(const ScreenHost&) = delete;
    ScreenHost& operator=(const ScreenHost&) = delete;

    QQmlEngine& engine() { return *engine_; }
    QQuickWindow& window() { return window_; }
    ViewNavigator* stack() const { return stack_; }

    // Makes the screen of that QML type, fills the window with it and adds it to `container` as a stack
    // would (none: the screen stands alone). Null when it could not be made.
    BaseView* show(const QString& typeName, ViewNavigator* container = nullptr);
    template <class T> T* show(const QString& typeName, ViewNavigator* container = nullptr) {
        return qobject_cast<T*>(show(typeName, container));
    }

    // The stack's active screen, or the one shown.
    BaseView* view() const;
    template <class T> T* viewAs() const { return qobject_cast<T*>(view()); }
    QQuickItem* find(const QString& objectName) const;
    QImage grab();
    // Saves a screenshot of the window; returns its path (empty when it failed).
    QString screenshot(const QString& name);
    // Centre of an item in window coordinates.
    static QPoint centreOf(const QQuickItem* item);
    void click(const QQuickItem* item);

private:
    void setUp();
    void fitWindow();
    std::unique_ptr<QQmlEngine> ownEngine_;
    QQmlEngine* engine_ = nullptr;
    QQuickWindow window_;
    QPointer<ViewNavigator> stack_;
    QPointer<BaseView> screen_;
    QMetaObject::Connection sizeConnection_;
};

// ---- a piece of QML ----
// A window showing QML text (imports QtQuick and Parlivo for it).
struct QmlWindow {
    explicit QmlWindow(const QString& body, QSize size = QSize(750, 1334));
    ~QmlWindow();
    QQuickItem* root() const { return view.rootObject(); }
    QQuickView view;
};

// ---- the application ----
// The application shell in a window of the device's stage size.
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

} // namespace testsupport
