#pragma once
// The splash screen: one of nine pictures by device class (phone, tablet, high-density tablet),
// density and orientation, shown until the application is ready and at least the minimum display
// time (1 ms: the splash goes as soon as the shell is up).

#include <QQuickItem>
#include <QString>

class SplashScreen : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)
    Q_PROPERTY(int minimumDisplayTime READ minimumDisplayTime WRITE setMinimumDisplayTime NOTIFY
                   minimumDisplayTimeChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
public:
    enum class DeviceClass { Phone, Tablet, HighDensityTablet };
    static constexpr int kMinimumDisplayTimeMs = 1;

    explicit SplashScreen(QQuickItem* parent = nullptr);

    static QString imageFor(DeviceClass device, int applicationDpi, bool portrait);
    static const QStringList& images();
    static DeviceClass currentDeviceClass();

    QString source() const;
    int minimumDisplayTime() const { return minimumMs_; }
    void setMinimumDisplayTime(int ms);
    bool showing() const { return showing_; }

    // The application is ready: the splash goes once the minimum display time has passed.
    Q_INVOKABLE void applicationReady();

signals:
    void sourceChanged();
    void minimumDisplayTimeChanged();
    void showingChanged();

protected:
    void componentComplete() override;

private:
    void maybeHide();
    int minimumMs_ = kMinimumDisplayTimeMs;
    qint64 shownAtMs_ = 0;
    bool ready_ = false;
    bool showing_ = true;
};
