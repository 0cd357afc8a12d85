#include "component/navigator/SoftKeyboard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QQmlEngine>

SoftKeyboard* SoftKeyboard::instance() {
    static SoftKeyboard* keyboard = new SoftKeyboard();
    return keyboard;
}

SoftKeyboard* SoftKeyboard::create(QQmlEngine*, QJSEngine*) {
    SoftKeyboard* k = instance();
    QQmlEngine::setObjectOwnership(k, QQmlEngine::CppOwnership);
    return k;
}

SoftKeyboard::SoftKeyboard() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    QInputMethod* im = QGuiApplication::inputMethod();
    connect(im, &QInputMethod::visibleChanged, this, [this, im] { setVisible(im->isVisible()); });
#else
    connect(app, &QGuiApplication::focusObjectChanged, this, &SoftKeyboard::followFocus);
    followFocus(QGuiApplication::focusObject());
#endif
}

void SoftKeyboard::followFocus(QObject* focusObject) {
    bool wantsKeyboard = false;
    if (focusObject) {
        QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImReadOnly);
        QCoreApplication::sendEvent(focusObject, &query);
        wantsKeyboard = query.value(Qt::ImEnabled).toBool() && !query.value(Qt::ImReadOnly).toBool();
    }
    setVisible(wantsKeyboard);
}

void SoftKeyboard::setVisible(bool visible) {
    if (visible == visible_) return;
    if (visible) emit activating();
    visible_ = visible;
    emit visibleChanged();
    if (visible)
        emit activated();
    else
        emit deactivated();
}
