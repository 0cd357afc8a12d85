#include "component/Device.h"

#include "Main.h"
#include "platform/DeviceInfo.h"
#include "skins/MultiDensityBitmapSource.h"

#include <QQmlEngine>

Device* Device::instance() {
    static Device* device = new Device();
    return device;
}

Device* Device::create(QQmlEngine*, QJSEngine*) {
    Device* d = instance();
    QQmlEngine::setObjectOwnership(d, QQmlEngine::CppOwnership);
    return d;
}

Device::Device() {
    auto& info = platform::DeviceInfo::instance();
    connect(&info, &platform::DeviceInfo::profileChanged, this, &Device::profileChanged);
    connect(&info, &platform::DeviceInfo::profileChanged, this, &Device::orientationChanged);
    connect(&info, &platform::DeviceInfo::orientationChanged, this, &Device::orientationChanged);
    connect(&info, &platform::DeviceInfo::stageSizeChanged, this, &Device::stageSizeChanged);
    connect(&info, &platform::DeviceInfo::screenSizeChanged, this, &Device::stageSizeChanged);
}

bool Device::isiPad() const {
    return Main::getInstance()->isiPad();
}
bool Device::isPad3() const {
    return Main::getInstance()->isPad3();
}
bool Device::isAndroid() const {
    return Main::getInstance()->isAndroid();
}
int Device::applicationDpi() const {
    return platform::DeviceInfo::instance().applicationDpi();
}
int Device::pictureDpi() const {
    return platform::DeviceInfo::instance().pictureDpi();
}
double Device::screenWidth() const {
    return platform::DeviceInfo::instance().screenSize().width();
}
double Device::screenHeight() const {
    return platform::DeviceInfo::instance().screenSize().height();
}
bool Device::isPortrait() const {
    return Main::getInstance()->isPortraitView();
}

QString Device::orientationState() const {
    return isPortrait() ? QStringLiteral("portrait") : QStringLiteral("landscape");
}

double Device::stageWidth() const {
    return Main::getInstance()->getStageWidth();
}
double Device::stageHeight() const {
    return Main::getInstance()->getStageHeight();
}

double Device::screenResolutionY() const {
    const platform::DeviceInfo& info = platform::DeviceInfo::instance();
    return info.profile().portraitSize.height() / info.devicePixelRatio();
}

double Device::dp(double designUnits) const {
    return Main::getInstance()->convertToApplicationDPI(designUnits);
}

QString Device::multiDensity(const QString& path) const {
    return MultiDensityBitmapSource::pick(path, pictureDpi());
}
