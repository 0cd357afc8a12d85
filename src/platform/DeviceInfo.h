#pragma once
// Device facts the screens decide by: screen density, platform version text, orientation, the
// application's density class and the active screen's size. A phone or tablet build reads the real
// screen; a desktop build follows a device profile so that every device class can be tried here.

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

enum class Orientation { Default, UpsideDown, RotatedLeft, RotatedRight };

struct DeviceProfile {
    QString name;
    double dpi = 0;
    // The platform's version text, led by its three-letter code ("IOS", "AND", ...).
    QString versionText;
    // Screen size in pixels when held upright.
    QSizeF portraitSize;
    Orientation orientation = Orientation::Default;
};

class DeviceInfo : public QObject {
    Q_OBJECT
public:
    static DeviceInfo& instance();

    // The profiles a desktop build can emulate: "phone", "android", "ipad", "ipad-hd".
    static QStringList profileNames();
    static std::optional<DeviceProfile> profileByName(const QString& name);

    // Picks the profile from "--device NAME" / "--device=NAME" or else PARLIVO_DEVICE; false with a
    // message in `error` for an unknown name (the current profile is kept).
    bool configure(const QStringList& arguments, QString* error = nullptr);
    void setProfile(const DeviceProfile& profile);
    const DeviceProfile& profile() const { return profile_; }

    double screenDpi() const { return profile_.dpi; }
    QString versionText() const { return profile_.versionText; }
    Orientation orientation() const { return profile_.orientation; }
    void setOrientation(Orientation orientation);
    static bool isPortrait(Orientation orientation);

    // 160, 240 or 320: the density bucket the application is laid out for.
    int applicationDpi() const { return densityClass(profile_.dpi); }
    static int densityClass(double dpi);

    // The active screen's size in pixels as currently held (landscape swaps the sides), unless the
    // navigator reported the size of the screen it shows.
    QSizeF stageSize() const;
    void setStageSize(const QSizeF& size);

signals:
    void profileChanged();
    void orientationChanged(platform::Orientation orientation);
    void stageSizeChanged();

private:
    DeviceInfo();
    DeviceProfile profile_;
    std::optional<QSizeF> stageOverride_;
};

} // namespace platform
