#pragma once
// The named text styles of the screens and pop-ups ("arialFontWhite38Bold", "helveticaFontWhite34", the
// link states "upStyle" ... ). Sizes are in design units and follow the density class, except the
// tablet styles ("...Ipad"), which are in fixed units. The faces are the platform's: "Helvetica Neue"
// and "Arial" where installed, else the system's sans-serif substitute.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class TextStyles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    struct Style {
        QString family;
        double size = 0; // design units, or fixed units when `fixedUnits`
        bool bold = false;
        QColor color;
        bool fixedUnits = false;
    };

    static TextStyles* instance();
    static TextStyles* create(QQmlEngine*, QJSEngine*);

    static bool has(const QString& name);
    // An unknown name falls back to the body style, so a typo shows text rather than nothing.
    static Style style(const QString& name);
    // The pixel size of a style at a density class.
    static double pixelSize(const QString& name, int applicationDpi);

    Q_INVOKABLE QFont font(const QString& name) const;
    Q_INVOKABLE QColor color(const QString& name) const;

private:
    TextStyles() = default;
};
