#include "ShellWorld.h"

#include "EventLoop.h"
#include "UiInput.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQuickItem>
#include <QtTest>

namespace testsupport {

bool runUntil(const std::function<bool()>& done, ShellWorld* world, int rounds) {
    QDeadlineTimer deadline(20000);
    for (int i = 0; i < rounds && !deadline.hasExpired(); ++i) {
        if (done()) return true;
        // waits for the next event (a web answer, a pipe delivery) at most 25 ms, then moves virtual time
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 25);
        settle();
        if (world) world->clock.advance(50);
    }
    return done();
}

void setFieldText(Shell& shell, const QString& objectName, const QString& text) {
    QQuickItem* f = find(shell.window(), objectName);
    QVERIFY2(f, qPrintable(objectName));
    f->setProperty("text", text);
    settle();
}

} // namespace testsupport
