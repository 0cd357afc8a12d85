#pragma once
// Finding items of a window by objectName and driving them with taps and typing, as a user would.

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace testsupport {

// An item of the window by objectName (open pop-ups included); the first visible one wins.
QQuickItem* find(QQuickWindow* window, const QString& objectName);
// The same within one item (a screen that shares names with the one below it).
QQuickItem* find(QQuickItem* root, const QString& objectName);
template <class T> T* findAs(QQuickWindow* window, const QString& objectName) {
    return qobject_cast<T*>(find(window, objectName));
}
// Waits (bounded) until the window has laid out its items as its next frame shows them: positioners
// and layouts place their items only then, not when what they hold changes.
bool waitForLayout(QQuickWindow* window);
// A tap in the middle of the item.
void tap(QQuickWindow* window, QQuickItem* item);
void tapAt(QQuickWindow* window, QPointF scenePoint);
// Gives the item the focus with a tap, then types.
void typeInto(QQuickWindow* window, QQuickItem* field, const QString& text);
void pressEnter(QQuickWindow* window);

} // namespace testsupport
