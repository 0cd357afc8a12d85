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
    // Device pixels per logical unit: a high-density tablet lays its screens out in logical units at 2.
    double devicePixelRatio = 1;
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

    double devicePixelRatio() const { return profile_.devicePixelRatio > 0 ? profile_.devicePixelRatio : 1; }
    // 160, 240 or 320: the density bucket the application is laid out for, in logical units (the
    // density of one logical unit, so a 264-dpi tablet at a ratio of 2 lays out as a 132-dpi one).
    int applicationDpi() const { return densityClass(profile_.dpi / devicePixelRatio()); }
    // The density bucket of the device's own pixels: it chooses between a picture's 1x and 2x files.
    int pictureDpi() const { return densityClass(profile_.dpi); }
    static int densityClass(double dpi);

    // The whole screen as currently held, in logical units (landscape swaps the sides).
    QSizeF screenSize() const;
    // The active screen's size in logical units: what the tabbed navigator reported for the screen it
    // shows (without the tab bar and the screen's action bar), else the whole screen.
    QSizeF stageSize() const;
    void setStageSize(const QSizeF& size);

signals:
    void profileChanged();
    void orientationChanged(platform::Orientation orientation);
    void stageSizeChanged();
    // The whole screen's logical size changed (another profile or a turn).
    void screenSizeChanged();

private:
    DeviceInfo();
    DeviceProfile profile_;
    std::optional<QSizeF> stageOverride_;
};

} // namespace platform
