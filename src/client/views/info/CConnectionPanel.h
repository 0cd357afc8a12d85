#pragma once
// The "Connection" panel: the meeting connection's figures as lines of text, refreshed once a second
// while it is open. One panel lives in the shell for the whole run, so its figures count from the
// first join; the info screen (on a tablet, in its callout) opens it.

#include "model/presentation/ConnectionDiagnostics.h"

#include <QQuickItem>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class CConnectionPanel : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(QStringList lines READ lines NOTIFY linesChanged)
public:
    explicit CConnectionPanel(QQuickItem* parent = nullptr);
    ~CConnectionPanel() override;

    // the shell's panel, if there is one
    static CConnectionPanel* current();

    bool isOpen() const { return open_; }
    QStringList lines() const { return lines_; }
    ConnectionDiagnostics* diagnostics() { return &diagnostics_; }

    // The figures as the panel writes them.
    static QStringList linesFor(const QVariantMap& figures);

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();

signals:
    void isOpenChanged();
    void linesChanged();

private:
    void update();

    ConnectionDiagnostics diagnostics_;
    bool open_ = false;
    QStringList lines_;
};
