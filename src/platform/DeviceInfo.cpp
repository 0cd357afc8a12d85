#include "DeviceInfo.h"
#include "Logging.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>

namespace platform {

namespace {

const QList<DeviceProfile>& profiles() {
    static const QList<DeviceProfile> list = {
        {QStringLiteral("phone"), 326, QStringLiteral("IOS 16,1,0,0"), QSizeF(750, 1334),
         Orientation::Default},
        {QStringLiteral("android"), 240, QStringLiteral("AND 12,0,0,0"), QSizeF(480, 854),
         Orientation::Default},
        {QStringLiteral("ipad"), 132, QStringLiteral("IOS 12,5,0,0"), QSizeF(768, 1024),
         Orientation::Default},
        {QStringLiteral("ipad-hd"), 264, QStringLiteral("IOS 16,1,0,0"), QSizeF(1536, 2048),
         Orientation::Default, 2},
    };
    return list;
}

#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
Orientation fromQt(Qt::ScreenOrientation o) {
    switch (o) {
    case Qt::InvertedPortraitOrientation:
        return Orientation::UpsideDown;
    case Qt::LandscapeOrientation:
        return Orientation::RotatedLeft;
    case Qt::InvertedLandscapeOrientation:
        return Orientation::RotatedRight;
    default:
        return Orientation::Default;
    }
}

DeviceProfile readRealScreen() {
    DeviceProfile p;
    p.name = QStringLiteral("device");
#if defined(Q_OS_ANDROID)
    p.versionText = QStringLiteral("AND ") + QSysInfo::productVersion();
#else
    p.versionText = QStringLiteral("IOS ") + QSysInfo::productVersion();
#endif
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        p.dpi = s->physicalDotsPerInch();
        p.devicePixelRatio = s->devicePixelRatio();
        const QSizeF px = QSizeF(s->size()) * s->devicePixelRatio();
        p.portraitSize = px.width() <= px.height() ? px : px.transposed();
        p.orientation = fromQt(s->orientation());
    }
    return p;
}
#endif

} // namespace

DeviceInfo& DeviceInfo::instance() {
    static DeviceInfo info;
    return info;
}

DeviceInfo::DeviceInfo() {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    profile_ = readRealScreen();
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        connect(s, &QScreen::orientationChanged, this,
                [this](Qt::ScreenOrientation o) { setOrientation(fromQt(o)); });
    }
#else
    profile_ = profiles().front();
#endif
}

QStringList DeviceInfo::profileNames() {
    QStringList names;
    for (const DeviceProfile& p : profiles())
        names << p.name;
    return names;
}

std::optional<DeviceProfile> DeviceInfo::profileByName(const QString& name) {
    for (const DeviceProfile& p : profiles())
        if (p.name == name) return p;
    return std::nullopt;
}

bool DeviceInfo::configure(const QStringList& arguments, QString* error) {
    QString name = qEnvironmentVariable("PARLIVO_DEVICE");
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--device") && i + 1 < arguments.size())
            name = arguments.at(++i);
        else if (a.startsWith(QLatin1String("--device=")))
            name = a.mid(9);
    }
    if (name.isEmpty()) return true;
    const auto p = profileByName(name);
    if (!p) {
        const QString msg = QStringLiteral("unknown device profile \"%1\" (known: %2)")
                                .arg(name, profileNames().join(QStringLiteral(", ")));
        qCWarning(lcPlatform).noquote() << msg;
        if (error) *error = msg;
        return false;
    }
    setProfile(*p);
    return true;
}

void DeviceInfo::setProfile(const DeviceProfile& profile) {
    const Orientation before = profile_.orientation;
    profile_ = profile;
    stageOverride_.reset();
    emit profileChanged();
    emit screenSizeChanged();
    emit stageSizeChanged();
    if (before != profile_.orientation) emit orientationChanged(profile_.orientation);
}

void DeviceInfo::setOrientation(Orientation orientation) {
    if (orientation == profile_.orientation) return;
    const bool sidesSwap = isPortrait(orientation) != isPortrait(profile_.orientation);
    profile_.orientation = orientation;
    if (sidesSwap) {
        // a best guess until the navigator reports the turned screen
        if (stageOverride_) stageOverride_ = stageOverride_->transposed();
        // windows follow the screen first, so that the screens see the new stage when told of the turn
        emit screenSizeChanged();
        emit stageSizeChanged();
    }
    emit orientationChanged(orientation);
}

bool DeviceInfo::isPortrait(Orientation orientation) {
    return orientation == Orientation::Default || orientation == Orientation::UpsideDown;
}

int DeviceInfo::densityClass(double dpi) {
    if (dpi < 200) return 160;
    if (dpi < 280) return 240;
    return 320;
}

QSizeF DeviceInfo::screenSize() const {
    const QSizeF logical = profile_.portraitSize / devicePixelRatio();
    return isPortrait(profile_.orientation) ? logical : logical.transposed();
}

QSizeF DeviceInfo::stageSize() const {
    return stageOverride_ ? *stageOverride_ : screenSize();
}

void DeviceInfo::setStageSize(const QSizeF& size) {
    if (stageOverride_ && *stageOverride_ == size) return;
    stageOverride_ = size;
    emit stageSizeChanged();
}

} // namespace platform
