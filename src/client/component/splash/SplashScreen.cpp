#include "component/splash/SplashScreen.h"

#include "Main.h"
#include "platform/Clock.h"
#include "platform/DeviceInfo.h"
#include "platform/Timer.h"

namespace {
const QString kDir = QStringLiteral("qrc:/assets/splash/");
} // namespace

SplashScreen::SplashScreen(QQuickItem* parent) : QQuickItem(parent) {
    connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::profileChanged, this,
            &SplashScreen::sourceChanged);
    connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::orientationChanged, this,
            &SplashScreen::sourceChanged);
}

const QStringList& SplashScreen::images() {
    static const QStringList list{kDir + QStringLiteral("splash-phone-portrait.png"),
                                  kDir + QStringLiteral("splash-phone-portrait-240.png"),
                                  kDir + QStringLiteral("splash-phone-portrait@2x.png"),
                                  kDir + QStringLiteral("splash-phone-landscape.png"),
                                  kDir + QStringLiteral("splash-phone-landscape@2x.png"),
                                  kDir + QStringLiteral("splash-ipad-portrait.png"),
                                  kDir + QStringLiteral("splash-ipad-landscape.png"),
                                  kDir + QStringLiteral("splash-ipad-portrait@2x.png"),
                                  kDir + QStringLiteral("splash-ipad-landscape@2x.png")};
    return list;
}

QString SplashScreen::imageFor(DeviceClass device, int dpi, bool portrait) {
    const QStringList& i = images();
    switch (device) {
    case DeviceClass::Tablet:
        return portrait ? i[5] : i[6];
    case DeviceClass::HighDensityTablet:
        return portrait ? i[7] : i[8];
    case DeviceClass::Phone:
        break;
    }
    if (portrait) return dpi >= 320 ? i[2] : dpi >= 240 ? i[1] : i[0];
    return dpi >= 240 ? i[4] : i[3];
}

SplashScreen::DeviceClass SplashScreen::currentDeviceClass() {
    Main* m = Main::getInstance();
    if (m->isPad3()) return DeviceClass::HighDensityTablet;
    if (m->isiPad()) return DeviceClass::Tablet;
    return DeviceClass::Phone;
}

QString SplashScreen::source() const {
    return imageFor(currentDeviceClass(), platform::DeviceInfo::instance().applicationDpi(),
                    Main::getInstance()->isPortraitView());
}

void SplashScreen::setMinimumDisplayTime(int ms) {
    if (ms == minimumMs_) return;
    minimumMs_ = ms;
    emit minimumDisplayTimeChanged();
}

void SplashScreen::componentComplete() {
    QQuickItem::componentComplete();
    shownAtMs_ = platform::Clock::instance().monotonicMs();
}

void SplashScreen::applicationReady() {
    ready_ = true;
    maybeHide();
}

void SplashScreen::maybeHide() {
    if (!showing_ || !ready_) return;
    const qint64 shownFor = platform::Clock::instance().monotonicMs() - shownAtMs_;
    if (shownFor < minimumMs_) {
        platform::Timer::singleShot(int(minimumMs_ - shownFor), this, [this] { maybeHide(); });
        return;
    }
    showing_ = false;
    setVisible(false);
    emit showingChanged();
}
