#pragma once
// The soft keyboard as the screens see it: about to open, open, closed.
//
// Phones and tablets report their keyboard panel. A desktop build has none, so it emulates one: the
// keyboard counts as open while a text input holds the focus, which is when a device would show it.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class SoftKeyboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
public:
    static SoftKeyboard* instance();
    static SoftKeyboard* create(QQmlEngine*, QJSEngine*);

    bool isVisible() const { return visible_; }

signals:
    // Before the keyboard opens.
    void activating();
    void activated();
    // After it has closed.
    void deactivated();
    void visibleChanged();

private:
    SoftKeyboard();
    void setVisible(bool visible);
    void followFocus(QObject* focusObject);
    bool visible_ = false;
};
