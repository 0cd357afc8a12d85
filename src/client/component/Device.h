#pragma once
// The device questions of Main for the layouts: device class, density, orientation and the active
// screen's size, as bindable properties that follow the device profile and orientation.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class Device : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isiPad READ isiPad NOTIFY profileChanged)
    Q_PROPERTY(bool isPad3 READ isPad3 NOTIFY profileChanged)
    Q_PROPERTY(bool isAndroid READ isAndroid NOTIFY profileChanged)
    Q_PROPERTY(int applicationDpi READ applicationDpi NOTIFY profileChanged)
    // The density class of the device's pixels, which chooses a picture's 1x or 2x file.
    Q_PROPERTY(int pictureDpi READ pictureDpi NOTIFY profileChanged)
    Q_PROPERTY(double screenWidth READ screenWidth NOTIFY stageSizeChanged)
    Q_PROPERTY(double screenHeight READ screenHeight NOTIFY stageSizeChanged)
    Q_PROPERTY(bool isPortrait READ isPortrait NOTIFY orientationChanged)
    Q_PROPERTY(QString orientationState READ orientationState NOTIFY orientationChanged)
    Q_PROPERTY(double stageWidth READ stageWidth NOTIFY stageSizeChanged)
    Q_PROPERTY(double stageHeight READ stageHeight NOTIFY stageSizeChanged)
    Q_PROPERTY(double screenResolutionY READ screenResolutionY NOTIFY profileChanged)
public:
    static Device* instance();
    static Device* create(QQmlEngine*, QJSEngine*);

    bool isiPad() const;
    bool isPad3() const;
    bool isAndroid() const;
    int applicationDpi() const;
    int pictureDpi() const;
    // The whole screen as held, in logical units.
    double screenWidth() const;
    double screenHeight() const;
    bool isPortrait() const;
    // "portrait" or "landscape": the state name screens and pop-ups take from the orientation.
    QString orientationState() const;
    double stageWidth() const;
    double stageHeight() const;
    // The device's vertical screen resolution in pixels (as held upright).
    double screenResolutionY() const;

    // A length of the 320-dpi design in the application's density class.
    Q_INVOKABLE double dp(double designUnits) const;
    // The picture for the device's pixels: `path` at 160 dpi, the name with "@2x" at 240 and 320 dpi.
    Q_INVOKABLE QString multiDensity(const QString& path) const;

signals:
    void profileChanged();
    void orientationChanged();
    void stageSizeChanged();

private:
    Device();
};
