#include "ApplicationLife.h"

#include "utilities/logging/SimpleLogger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlEngine>

ApplicationLife& ApplicationLife::instance() {
    static ApplicationLife* life = new ApplicationLife();
    return *life;
}

ApplicationLife* ApplicationLife::create(QQmlEngine*, QJSEngine*) {
    ApplicationLife* life = &instance();
    QQmlEngine::setObjectOwnership(life, QQmlEngine::CppOwnership);
    return life;
}

ApplicationLife::ApplicationLife() {
    deviceOrientation_ = platform::DeviceInfo::instance().orientation();
}

void ApplicationLife::invoke(const QStringList& arguments) {
    if (invokeSubscriptionCount() == 0) {
        pending_ << arguments;
        return;
    }
    deliverLater(arguments);
}

void ApplicationLife::openUrl(const QUrl& url) {
    invoke(QStringList{url.toString(QUrl::FullyEncoded)});
}

void ApplicationLife::deliverLater(const QStringList& arguments) {
    QMetaObject::invokeMethod(
        this,
        [this, arguments] {
            // the listeners as they stand when the delivery runs; a listener gone by then is skipped
            const QList<Listener> now = listeners_;
            for (const Listener& l : now)
                if (l.owner && l.handler) l.handler(arguments);
        },
        Qt::QueuedConnection);
}

void ApplicationLife::subscribeInvoke(QObject* owner, InvokeHandler handler) {
    unsubscribeInvoke(owner);
    listeners_ << Listener{owner, owner, std::move(handler)};
    if (!pending_.isEmpty()) {
        const QList<QStringList> queued = pending_;
        pending_.clear();
        for (const QStringList& arguments : queued)
            deliverLater(arguments);
    }
}

void ApplicationLife::unsubscribeInvoke(const QObject* owner) {
    listeners_.removeIf([owner](const Listener& l) { return l.key == owner || !l.owner; });
}

int ApplicationLife::invokeSubscriptionCount() const {
    int n = 0;
    for (const Listener& l : listeners_)
        if (l.owner) ++n;
    return n;
}

void ApplicationLife::notifyExiting() {
    emit exiting();
}

void ApplicationLife::exit(int code) {
    if (exitHook_) {
        exitHook_(code);
        return;
    }
    QCoreApplication::exit(code);
}

void ApplicationLife::setSystemIdleMode(IdleMode mode) {
    if (mode == idleMode_) return;
    idleMode_ = mode;
    SimpleLogger::log(QStringLiteral("system idle mode: ") +
                      (mode == IdleMode::KeepAwake ? QStringLiteral("keepAwake") : QStringLiteral("normal")));
    emit systemIdleModeChanged();
}

void ApplicationLife::setAutoOrients(bool on) {
    if (on == autoOrients_) return;
    autoOrients_ = on;
    if (on) platform::DeviceInfo::instance().setOrientation(deviceOrientation_);
    emit autoOrientsChanged();
}

void ApplicationLife::deviceTurned(platform::Orientation orientation) {
    deviceOrientation_ = orientation;
    if (autoOrients_) platform::DeviceInfo::instance().setOrientation(orientation);
}

void ApplicationLife::setDisplayOrientation(platform::Orientation orientation) {
    platform::DeviceInfo::instance().setOrientation(orientation);
}

void ApplicationLife::rotateDevice() {
    using platform::Orientation;
    switch (deviceOrientation_) {
    case Orientation::Default:
        deviceTurned(Orientation::RotatedLeft);
        break;
    case Orientation::RotatedLeft:
        deviceTurned(Orientation::UpsideDown);
        break;
    case Orientation::UpsideDown:
        deviceTurned(Orientation::RotatedRight);
        break;
    case Orientation::RotatedRight:
        deviceTurned(Orientation::Default);
        break;
    }
}

void ApplicationLife::resetForTests() {
    listeners_.clear();
    pending_.clear();
    exitHook_ = {};
    idleMode_ = IdleMode::Normal;
    autoOrients_ = true;
    deviceOrientation_ = platform::DeviceInfo::instance().orientation();
}
