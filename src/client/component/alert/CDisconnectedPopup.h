#pragma once
// The disconnection notice: covers a screen while the meeting's connection is lost. While open it
// follows the device's orientation with the states "portrait" and "landscape" and lays itself out
// again; it has no button of its own.

#include "component/alert/CPopup.h"
#include "platform/DeviceInfo.h"

class CDisconnectedPopup : public CFullScreenPopup {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString iconSource READ iconSource NOTIFY iconSourceChanged)
public:
    static inline const QString MESSAGE =
        QStringLiteral(QT_TR_NOOP("Oh, no! You Were Disconnected. Attempting to Rejoin Meeting."));

    explicit CDisconnectedPopup(QQuickItem* parent = nullptr);

    QString message() const { return tr(qUtf8Printable(MESSAGE)); }
    QString iconSource() const;

    // Default and upside-down are portrait, the other orientations landscape.
    static QString stateFor(platform::Orientation orientation);

    void open(QQuickItem* owner) override;
    void close() override;

signals:
    void iconSourceChanged();

protected:
    void componentComplete() override;

private:
    void followOrientation();
    QMetaObject::Connection orientationConnection_;
};
