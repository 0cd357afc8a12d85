#pragma once
// A picture in one bitmap per density class (160, 240 and 320 dpi); `source` is the one for the
// density of the device's pixels (DeviceInfo::pictureDpi) and follows a change of the device profile.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class MultiDensityBitmapSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source160 READ source160 WRITE setSource160 NOTIFY sourceChanged)
    Q_PROPERTY(QString source240 READ source240 WRITE setSource240 NOTIFY sourceChanged)
    Q_PROPERTY(QString source320 READ source320 WRITE setSource320 NOTIFY sourceChanged)
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)
public:
    explicit MultiDensityBitmapSource(QObject* parent = nullptr);

    QString source160() const { return s160_; }
    QString source240() const { return s240_; }
    QString source320() const { return s320_; }
    void setSource160(const QString& s);
    void setSource240(const QString& s);
    void setSource320(const QString& s);
    QString source() const { return choose(s160_, s240_, s320_, dpi_); }

    static QString choose(const QString& s160, const QString& s240, const QString& s320, int applicationDpi);
    // The usual pair of files: `path` for 160 dpi and the name with "@2x" before the extension for 240
    // and 320 dpi.
    static QString pick(const QString& path, int applicationDpi);
    static QString twoX(const QString& path);

signals:
    void sourceChanged();

private:
    QString s160_, s240_, s320_;
    int dpi_;
};
