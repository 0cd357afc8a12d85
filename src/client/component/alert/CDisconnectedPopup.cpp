#include "component/alert/CDisconnectedPopup.h"

#include "skins/MultiDensityBitmapSource.h"

CDisconnectedPopup::CDisconnectedPopup(QQuickItem* parent) : CFullScreenPopup(parent) {
    setLayerZ(kNoticeZ);
    connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::profileChanged, this,
            &CDisconnectedPopup::iconSourceChanged);
}

void CDisconnectedPopup::componentComplete() {
    CFullScreenPopup::componentComplete();
    setState(stateFor(platform::DeviceInfo::instance().orientation()));
}

QString CDisconnectedPopup::iconSource() const {
    return MultiDensityBitmapSource::choose(QStringLiteral("qrc:/assets/mobile/bg-disconnect-icon.png"),
                                            QStringLiteral("qrc:/assets/mobile/bg-disconnect-icon@2x.png"),
                                            QStringLiteral("qrc:/assets/mobile/bg-disconnect-icon@2x.png"),
                                            platform::DeviceInfo::instance().pictureDpi());
}

QString CDisconnectedPopup::stateFor(platform::Orientation orientation) {
    return platform::DeviceInfo::isPortrait(orientation) ? QStringLiteral("portrait")
                                                         : QStringLiteral("landscape");
}

void CDisconnectedPopup::open(QQuickItem* owner) {
    const bool wasOpen = isOpen();
    CFullScreenPopup::open(owner);
    if (wasOpen || !isOpen()) return;
    followOrientation();
    orientationConnection_ =
        connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::orientationChanged, this,
                [this] { followOrientation(); });
}

void CDisconnectedPopup::close() {
    QObject::disconnect(orientationConnection_);
    CFullScreenPopup::close();
}

void CDisconnectedPopup::followOrientation() {
    setState(stateFor(platform::DeviceInfo::instance().orientation()));
    // the notice spans the whole screen as it is now held (the tab bar is hidden under it)
    const QSizeF screen = platform::DeviceInfo::instance().screenSize();
    setSize(screen);
    polish();
}
