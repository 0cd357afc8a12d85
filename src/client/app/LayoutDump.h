#pragma once
// The window's layout as the app itself sees it, for tests that drive the real window with real input:
// on SIGUSR1 the app writes a JSON file with the window's place on the screen and every visible control
// that has an object name or an accessibility name, with its rectangle in screen coordinates. Turned on
// by PARLIVO_LAYOUT_DUMP=FILE; the file is replaced whole (written aside, then renamed).

#include <QObject>
#include <QString>

class QQuickWindow;
class QQuickItem;
class QSocketNotifier;
class QJsonArray;

class LayoutDump : public QObject {
    Q_OBJECT
public:
    LayoutDump(QQuickWindow* window, QString path, QObject* parent = nullptr);
    ~LayoutDump() override;

    // Installs the SIGUSR1 handler; false when the signal pipe cannot be made.
    bool install();
    // Writes the file now; false with a warning when it cannot.
    bool write();

private:
    void collect(QQuickItem* item, QJsonArray& out) const;

    QQuickWindow* window_;
    QString path_;
    QSocketNotifier* notifier_ = nullptr;
    quint64 serial_ = 0;
};
