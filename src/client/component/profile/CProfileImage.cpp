#include "component/profile/CProfileImage.h"

#include "Main.h"
#include "platform/DeviceInfo.h"
#include "skins/MultiDensityBitmapSource.h"
#include "utilities/logging/SimpleLogger.h"

#include <QUrl>

CProfileImage::CProfileImage(QQuickItem* parent) : QQuickItem(parent) {
    resetToPlaceholder();
    connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::profileChanged, this, [this] {
        emit variantChanged();
        if (!custom_) resetToPlaceholder();
    });
}

void CProfileImage::setLarge(bool large) {
    if (large == large_) return;
    large_ = large;
    emit variantChanged();
    if (!custom_) resetToPlaceholder();
}

double CProfileImage::squareSide() const {
    return Main::getInstance()->convertToApplicationDPI(large_ ? kLargeSide : kSmallSide);
}

double CProfileImage::offset() const {
    return Main::getInstance()->convertToApplicationDPI(large_ ? kLargeOffset : kSmallOffset);
}

QString CProfileImage::placeholderFor(bool large, int applicationDpi) {
    return MultiDensityBitmapSource::pick(large ? QStringLiteral("qrc:/assets/mobile/profile-default.png")
                                                : QStringLiteral("qrc:/assets/mobile/profile-default-sm.png"),
                                          applicationDpi);
}

QString CProfileImage::blankFor(bool large, int applicationDpi) {
    return MultiDensityBitmapSource::pick(large ? QStringLiteral("qrc:/assets/mobile/profile-blank.png")
                                                : QStringLiteral("qrc:/assets/mobile/profile-blank-sm.png"),
                                          applicationDpi);
}

void CProfileImage::resetToPlaceholder() {
    // the pictures follow the density of the device's pixels
    const int dpi = platform::DeviceInfo::instance().pictureDpi();
    blankSource_ = blankFor(large_, dpi);
    pictureSource_ = placeholderFor(large_, dpi);
    // the placeholder covers the whole frame, unclipped
    const double side = frameSide();
    groupRect_ = QRectF(0, 0, side, side);
    groupClips_ = false;
    pictureRect_ = QRectF(0, 0, side, side);
    pictureVisible_ = true;
    emit sourcesChanged();
    emit pictureChanged();
}

bool CProfileImage::acceptablePictureUrl(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid()) return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("qrc")) return true;
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

QRectF CProfileImage::fitToSquare(const QSizeF& natural, double side) {
    const double w = natural.width();
    const double h = natural.height();
    if (w <= 0 || h <= 0) return QRectF(0, 0, side, side);
    if (w > h) {
        const double scaledWidth = w * side / h;
        return QRectF(-(scaledWidth / 2 - side / 2), 0, scaledWidth, side);
    }
    if (h > w) {
        const double scaledHeight = h * side / w;
        return QRectF(0, -(scaledHeight / 2 - side / 2), side, scaledHeight);
    }
    return QRectF(0, 0, side, side);
}

void CProfileImage::setImage(const QString& url) {
    if (!acceptablePictureUrl(url)) {
        SimpleLogger::log(QStringLiteral("profile picture refused: not a web address"));
        return;
    }
    if (large_) {
        custom_ = true;
        waitLoad_ = true;
        waitResize_ = false;
        pictureSource_ = url;
        emit sourcesChanged();
        update();
        return;
    }
    if (custom_ && pictureSource_ == url) return;
    custom_ = true;
    pictureVisible_ = false;
    waitLoad_ = true;
    waitResize_ = false;
    pictureSource_ = url;
    emit pictureChanged();
    emit sourcesChanged();
}

void CProfileImage::pictureLoaded(double width, double height) {
    if (!waitLoad_) return; // the placeholder, or a load nobody waits for
    waitLoad_ = false;
    waitResize_ = true;
    // A loaded picture here already knows its size, which is the resize the frame waits for.
    if (width > 0 && height > 0) pictureResized(width, height);
}

void CProfileImage::pictureResized(double width, double height) {
    if (!waitResize_ || width <= 0 || height <= 0) return;
    waitResize_ = false;
    fit(QSizeF(width, height));
}

void CProfileImage::pictureFailed() {
    // not retried: the large frame leaves the picture unsized, the small one keeps it hidden
    if (!waitLoad_) return;
    waitLoad_ = false;
    SimpleLogger::log(QStringLiteral("profile picture could not be loaded"));
}

void CProfileImage::fit(const QSizeF& natural) {
    const double side = squareSide();
    const double off = offset();
    groupRect_ = QRectF(off, off, side, side);
    groupClips_ = true;
    pictureRect_ = fitToSquare(natural, side);
    pictureVisible_ = true;
    emit pictureChanged();
}

void CProfileImage::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && !value.window) {
        // taken off the display: stop waiting and let the pictures go
        waitLoad_ = false;
        waitResize_ = false;
        pictureSource_.clear();
        blankSource_.clear();
        emit sourcesChanged();
    }
}
