#include "skins/MultiDensityBitmapSource.h"

#include "platform/DeviceInfo.h"

MultiDensityBitmapSource::MultiDensityBitmapSource(QObject* parent)
    : QObject(parent), dpi_(platform::DeviceInfo::instance().pictureDpi()) {
    connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::profileChanged, this, [this] {
        const int dpi = platform::DeviceInfo::instance().pictureDpi();
        if (dpi == dpi_) return;
        dpi_ = dpi;
        emit sourceChanged();
    });
}

void MultiDensityBitmapSource::setSource160(const QString& s) {
    if (s == s160_) return;
    s160_ = s;
    emit sourceChanged();
}

void MultiDensityBitmapSource::setSource240(const QString& s) {
    if (s == s240_) return;
    s240_ = s;
    emit sourceChanged();
}

void MultiDensityBitmapSource::setSource320(const QString& s) {
    if (s == s320_) return;
    s320_ = s;
    emit sourceChanged();
}

QString MultiDensityBitmapSource::choose(const QString& s160, const QString& s240, const QString& s320,
                                         int applicationDpi) {
    if (applicationDpi >= 320) return s320;
    if (applicationDpi >= 240) return s240;
    return s160;
}

QString MultiDensityBitmapSource::twoX(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (dot < 0 || dot < slash) return path + QStringLiteral("@2x");
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

QString MultiDensityBitmapSource::pick(const QString& path, int applicationDpi) {
    return applicationDpi >= 240 ? twoX(path) : path;
}
