#include "component/alert/CNativeAlert.h"

#include "platform/DeviceInfo.h"

namespace {
double designToApplication(double units, int dpi) {
    return units * dpi / 320.0;
}
} // namespace

void CNativeAlert::setMessage(const QString& message) {
    const QString text = message.isNull() ? QStringLiteral("") : message;
    if (text == message_) return;
    message_ = text;
    emit messageChanged();
}

double CNativeAlert::labelWidthFor(qsizetype messageLength, int applicationDpi) {
    const bool shortText = double(messageLength) < designToApplication(100, applicationDpi);
    return designToApplication(shortText ? 372 : 500, applicationDpi);
}

double CNativeAlert::labelWidth() const {
    return labelWidthFor(message_.size(), platform::DeviceInfo::instance().applicationDpi());
}

double CNativeAlert::panelWidth() const {
    return labelWidth() + designToApplication(140, platform::DeviceInfo::instance().applicationDpi());
}

double CNativeAlert::panelHeight(double labelHeight) const {
    return designToApplication(210, platform::DeviceInfo::instance().applicationDpi()) + labelHeight;
}

void CNativeAlert::ok() {
    if (!isOpen()) return;
    dispatchPopupClose();
    close();
}

void CConfirmationPopup::confirm() {
    if (!isOpen()) return;
    dispatchPopupClose();
}

void CConfirmationPopup::cancel() {
    if (!isOpen()) return;
    close();
}
