#pragma once
// The application's life as the platform reports it: invocations through the "parlivo:" scheme (with
// their list of arguments), the exiting notification, the system idle mode, the device turning and the
// display's automatic turning, and the request to end the application.
//
// Invocations are queued until the first listener subscribes (a link that starts the application
// arrives before any screen exists) and are always delivered later from the event loop, never inside
// the call that subscribes or invokes, so that a screen subscribing while it is being built receives
// the arguments once its controls exist.

#include "platform/DeviceInfo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

class ApplicationLife : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum class IdleMode { Normal, KeepAwake };
    using InvokeHandler = std::function<void(const QStringList& arguments)>;
    using ExitHook = std::function<void(int code)>;

    static ApplicationLife& instance();
    static ApplicationLife* create(QQmlEngine*, QJSEngine*);

    // ---- invocation ----
    void invoke(const QStringList& arguments);
    // A link opened while the application runs (the URL handler of the "parlivo" scheme).
    Q_INVOKABLE void openUrl(const QUrl& url);
    // One subscription per owner: subscribing again replaces the owner's earlier handler.
    void subscribeInvoke(QObject* owner, InvokeHandler handler);
    void unsubscribeInvoke(const QObject* owner);
    int invokeSubscriptionCount() const;

    // ---- exit ----
    // The platform is ending the application (emits exiting()).
    void notifyExiting();
    // Ends the application; by default QCoreApplication::exit(code).
    void exit(int code = 0);
    // Tests replace what exit() does; an empty hook restores the default.
    void setExitHook(ExitHook hook) { exitHook_ = std::move(hook); }

    // ---- idle mode ----
    // Keep-awake is honoured by the mobile platforms; a desktop build only records the mode (its screen
    // saver is not the application's to control).
    void setSystemIdleMode(IdleMode mode);
    IdleMode systemIdleMode() const { return idleMode_; }

    // ---- orientation ----
    // Whether the display turns with the device. While off, turns of the device are remembered and the
    // last one is applied when turning is switched on again.
    bool autoOrients() const { return autoOrients_; }
    void setAutoOrients(bool on);
    // The device was turned (the platform's sensor, or the desktop's emulation).
    void deviceTurned(platform::Orientation orientation);
    platform::Orientation deviceOrientation() const { return deviceOrientation_; }
    // Turns the display itself, whatever the device does (a screen locked to portrait).
    void setDisplayOrientation(platform::Orientation orientation);
    // Desktop emulation of turning the device a quarter to the left.
    Q_INVOKABLE void rotateDevice();

    // Test support: forgets queued invocations and listeners, restores the defaults.
    void resetForTests();

signals:
    void exiting();
    void systemIdleModeChanged();
    void autoOrientsChanged();

private:
    struct Listener {
        QPointer<QObject> owner;
        const QObject* key = nullptr;
        InvokeHandler handler;
    };
    ApplicationLife();
    void deliverLater(const QStringList& arguments);

    QList<Listener> listeners_;
    QList<QStringList> pending_;
    ExitHook exitHook_;
    IdleMode idleMode_ = IdleMode::Normal;
    bool autoOrients_ = true;
    platform::Orientation deviceOrientation_ = platform::Orientation::Default;
};
