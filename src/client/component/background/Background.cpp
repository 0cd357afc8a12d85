#include "component/background/Background.h"

#include "Main.h"
#include "platform/DeviceInfo.h"

#include <QPainter>
#include <QRadialGradient>

Background::Background(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void Background::setColor1(const QColor& c) {
    if (c == color1_) return;
    color1_ = c;
    emit colorsChanged();
    update();
}

void Background::setColor2(const QColor& c) {
    if (c == color2_) return;
    color2_ = c;
    emit colorsChanged();
    update();
}

void Background::componentComplete() {
    QQuickPaintedItem::componentComplete();
    // with no display yet, wait until the item reaches one
    if (window()) startListening();
}

void Background::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickPaintedItem::itemChange(change, data);
    if (change != ItemSceneChange || !isComponentComplete()) return;
    if (data.window)
        startListening();
    else
        stopListening();
}

void Background::startListening() {
    if (listening_) return;
    listening_ = true;
    orientationConnection_ =
        connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::orientationChanged, this,
                [this] { onStageOrientationChange(); });
    redraw();
}

void Background::stopListening() {
    if (!listening_) return;
    listening_ = false;
    QObject::disconnect(orientationConnection_);
}

void Background::onStageOrientationChange() {
    setState(Main::getInstance()->isPortraitView() ? QStringLiteral("portrait")
                                                   : QStringLiteral("landscape"));
    redraw();
}

void Background::redraw() {
    // as wide as the screen now, as high as the device's full screen
    setImplicitWidth(Main::getInstance()->getStageWidth());
    setImplicitHeight((platform::DeviceInfo::instance().profile().portraitSize.height() /
                       platform::DeviceInfo::instance().devicePixelRatio()));
    ++drawCount_;
    update();
    emit drawn();
}

void Background::paint(QPainter* painter) {
    const QRectF area(0, 0, Main::getInstance()->getStageWidth(),
                      (platform::DeviceInfo::instance().profile().portraitSize.height() /
                       platform::DeviceInfo::instance().devicePixelRatio()));
    const QPointF centre = area.center();
    const double radius = qMax(area.width(), area.height()) * kBoxScale / 2;
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, color1_);
    gradient.setColorAt(kSolidRatio / 255.0, color1_);
    gradient.setColorAt(1, color2_);
    painter->fillRect(area, gradient);
}
