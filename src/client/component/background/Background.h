#pragma once
// The screens' background: a two-colour radial gradient over the full screen width and the device's
// full screen height, the first colour solid up to ratio 50 (of 255) and blending into the second at
// 255, over a gradient box somewhat larger than the screen. It draws again at every orientation change
// (the states "portrait" and "landscape" follow it but the drawing does not depend on them).

#include <QColor>
#include <QMetaObject>
#include <QQuickPaintedItem>

class Background : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color1 READ color1 WRITE setColor1 NOTIFY colorsChanged)
    Q_PROPERTY(QColor color2 READ color2 WRITE setColor2 NOTIFY colorsChanged)
    Q_PROPERTY(int drawCount READ drawCount NOTIFY drawn)
public:
    static constexpr int kSolidRatio = 50;
    static constexpr double kBoxScale = 1.2;

    explicit Background(QQuickItem* parent = nullptr);

    QColor color1() const { return color1_; }
    void setColor1(const QColor& c);
    QColor color2() const { return color2_; }
    void setColor2(const QColor& c);
    int drawCount() const { return drawCount_; }

    // Redraws for the screen as it is now held; the component calls it on every orientation change.
    Q_INVOKABLE void onStageOrientationChange();

    void paint(QPainter* painter) override;

signals:
    void colorsChanged();
    void drawn();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void startListening();
    void stopListening();
    void redraw();

    QColor color1_{0x2c, 0x62, 0x94};
    QColor color2_{0x0b, 0x1f, 0x35};
    int drawCount_ = 0;
    bool listening_ = false;
    QMetaObject::Connection orientationConnection_;
};
