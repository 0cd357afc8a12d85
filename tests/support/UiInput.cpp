#include "UiInput.h"

#include "EventLoop.h"

#include <QPointer>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace testsupport {

namespace {
void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
    if (!item) return;
    if (item->objectName() == name) out << item;
    for (QQuickItem* child : item->childItems())
        collect(child, name, out);
}
} // namespace

QQuickItem* find(QQuickWindow* window, const QString& objectName) {
    return find(window->contentItem(), objectName);
}

QQuickItem* find(QQuickItem* root, const QString& objectName) {
    QList<QQuickItem*> found;
    collect(root, objectName, found);
    for (QQuickItem* item : found)
        if (item->isVisible()) return item;
    return found.isEmpty() ? nullptr : found.first();
}

bool waitForLayout(QQuickWindow* window) {
    return QQuickTest::qWaitForPolish(window, 5000);
}

void tapAt(QQuickWindow* window, QPointF scenePoint) {
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, scenePoint.toPoint());
    settle();
}

void tap(QQuickWindow* window, QQuickItem* item) {
    QVERIFY(item);
    // aimed at the item where the window shows it: right after a change (a group shown again) the
    // items of a column keep their old places until the next frame, and the tap would land on another
    QVERIFY2(waitForLayout(window), "the window did not lay out its items");
    tapAt(window, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

void typeInto(QQuickWindow* window, QQuickItem* field, const QString& text) {
    QVERIFY(field);
    const QPointer<QQuickItem> alive(field);
    tap(window, field);
    QVERIFY2(alive, "the field went away with the tap");
    QTRY_VERIFY(alive && field->hasActiveFocus());
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
    settle();
}

void pressEnter(QQuickWindow* window) {
    QTest::keyClick(window, Qt::Key_Return);
    settle();
}

} // namespace testsupport
