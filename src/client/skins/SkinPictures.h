#pragma once
// Which picture a skin draws: the button picture sets by name, state and density, the callout buttons'
// pictures, the sign-up title bar, and the per-density measures of the toggle switch and the audio
// button.
//
// Button picture sets: every name has an up and a down picture, each in a "320" and a "160" variant,
// found under the key "upState" or "downState", then the name, then "320" or "160". The down picture
// serves the state "down", the up picture every other state. BaseButtonSkin takes the "320" variant at
// 240 and 320 dpi; CalloutButtonSkin always the "160" one. An empty or unknown name finds nothing.

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class SkinPictures : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static SkinPictures* instance();
    static SkinPictures* create(QQmlEngine*, QJSEngine*);

    static const QStringList& buttonNames();
    static const QStringList& calloutNames();

    // "upStateJoinButton320" and the like.
    static QString key(const QString& stateName, const QString& name, const QString& variant);
    // The button picture under a key; empty when there is none.
    static QString picture(const QString& key);

    // BaseButtonSkin's picture for a state ("up", "down", "disabled", ...).
    Q_INVOKABLE static QString buttonPicture(const QString& name, const QString& state, int applicationDpi);
    // CalloutButtonSkin's picture: the "160" variant at every density.
    Q_INVOKABLE static QString calloutPicture(const QString& name, const QString& state);
    // SignupActionBar: the 2x picture at 320 dpi, the 1x picture otherwise (240 dpi too).
    Q_INVOKABLE static QString signupActionBarPicture(int applicationDpi);
    // CustomToggleSwitchSkin's thumb: 56 at 320 dpi, 42 at 240 dpi, 28 otherwise.
    Q_INVOKABLE static int toggleThumbSize(int applicationDpi);
    // AudioButtonSkin's measures per density class (320, 240, other): "gap", "paddingLeft",
    // "paddingRight", "paddingTop", "paddingBottom", "width", "height".
    Q_INVOKABLE static QVariantMap audioButtonMetrics(int applicationDpi);

private:
    SkinPictures() = default;
};
