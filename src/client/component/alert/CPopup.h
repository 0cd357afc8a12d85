#pragma once
// A pop-up container: open(owner) shows it over the owner's window, above every screen, the tab bar
// and the controls' pop-overs (a tablet's callouts), at its own x and y in window coordinates; close() takes
// it off the display. It is not modal: only its own parts that take taps stop them. It announces its opening
// and closing, and hands a result to its owner as popupClose() (CommonEvent::POPUP_CLOSE, raised on the
// pop-up itself, never on the event bus).

#include <QPointer>
#include <QQuickItem>

class CPopup : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(QQuickItem* owner READ owner NOTIFY ownerChanged)
public:
    // Above the toolkit's overlay of pop-overs (which lies at 1000001), so that a confirmation opened
    // from a callout covers that callout.
    static constexpr double kPopupZ = 2000000;
    // The disconnection notice lies above every other pop-up.
    static constexpr double kNoticeZ = 3000000;

    explicit CPopup(QQuickItem* parent = nullptr);

    bool isOpen() const { return open_; }
    QQuickItem* owner() const { return owner_; }

    Q_INVOKABLE virtual void open(QQuickItem* owner);
    Q_INVOKABLE virtual void close();

signals:
    void opened();
    void closed();
    void isOpenChanged();
    void ownerChanged();
    void popupClose();

protected:
    void dispatchPopupClose() { emit popupClose(); }
    // The layer the pop-up opens in (kPopupZ unless a pop-up says otherwise).
    void setLayerZ(double z) { layerZ_ = z; }

private:
    QPointer<QQuickItem> owner_;
    bool open_ = false;
    double layerZ_ = kPopupZ;
};

// A pop-up meant to cover the whole screen: the layouts bind its size to the stage (the disconnection
// notice sizes itself to the whole screen as held). `rect` is an optional part of the layout.
class CFullScreenPopup : public CPopup {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* rect READ rect WRITE setRect NOTIFY rectChanged)
public:
    explicit CFullScreenPopup(QQuickItem* parent = nullptr) : CPopup(parent) {}
    QQuickItem* rect() const { return rect_; }
    void setRect(QQuickItem* item);

signals:
    void rectChanged();

private:
    QPointer<QQuickItem> rect_;
};
