#include "component/alert/CWarningPopup.h"

#include "Main.h"
#include "platform/DeviceInfo.h"
#include "skins/MultiDensityBitmapSource.h"

CWarningPopup::CWarningPopup(QQuickItem* parent) : CPopup(parent) {}

CWarningPopup::Sizing CWarningPopup::sizingFor(bool tablet, bool portrait, int dpi) {
    if (tablet)
        return {415,
                139,
                360,
                360,
                QStringLiteral("helveticaFontWhite30BoldIpad"),
                QStringLiteral("helveticaFontWhite24Ipad"),
                36,
                16};
    auto du = [dpi](double units) { return units * dpi / 320.0; };
    if (portrait)
        return {du(544),
                du(204),
                du(520),
                du(480),
                QStringLiteral("helveticaFontWhite30Bold"),
                QStringLiteral("helveticaFontWhite24"),
                -1,
                -1};
    return {du(355),
            du(268),
            du(320),
            du(310),
            QStringLiteral("helveticaFontWhite30Bold"),
            QStringLiteral("helveticaFontWhite24"),
            -1,
            -1};
}

void CWarningPopup::componentComplete() {
    CPopup::componentComplete();
    size();
}

void CWarningPopup::setBodyText(const QString& text) {
    if (text == bodyText_) return;
    bodyText_ = text;
    emit bodyTextChanged();
}

void CWarningPopup::setCurrentState(const QString& state) {
    if (state == currentState_) return;
    currentState_ = state;
    size();
}

QString CWarningPopup::arrowSource() const {
    return MultiDensityBitmapSource::pick(QStringLiteral("qrc:/assets/mobile/login-error-panel-arrow.png"),
                                          platform::DeviceInfo::instance().pictureDpi());
}

void CWarningPopup::setArrowSide(const QString& side) {
    if (side == arrowSide_) return;
    arrowSide_ = side;
    emit arrowSideChanged();
}

double CWarningPopup::arrowWidth() const {
    return Main::getInstance()->convertToApplicationDPI(40);
}
double CWarningPopup::arrowHeight() const {
    return Main::getInstance()->convertToApplicationDPI(28);
}

void CWarningPopup::size() {
    // the panel takes the pop-up's state
    setState(currentState_);
    sizing_ = sizingFor(Main::getInstance()->isiPad(), currentState_ != QLatin1String("landscape"),
                        platform::DeviceInfo::instance().applicationDpi());
    emit sizingChanged();
}

void CWarningPopup::open(QQuickItem* owner) {
    const bool wasOpen = isOpen();
    CPopup::open(owner);
    if (wasOpen || !isOpen() || destroyed_) return;
    orientationConnection_ =
        connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::orientationChanged, this,
                [this] { onOrientation(); });
    size();
}

void CWarningPopup::close() {
    QObject::disconnect(orientationConnection_);
    CPopup::close();
}

void CWarningPopup::onOrientation() {
    const bool portrait = platform::DeviceInfo::isPortrait(platform::DeviceInfo::instance().orientation());
    setCurrentState(portrait ? QStringLiteral("portrait") : QStringLiteral("landscape"));
}

void CWarningPopup::destroy() {
    destroyed_ = true;
    QObject::disconnect(orientationConnection_);
}
