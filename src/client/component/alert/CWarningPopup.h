#pragma once
// The warning panel of the login screen: a transparent pop-up the full width of the screen whose panel
// shows a heading and `bodyText`. It follows the orientation while open ("portrait" for default and
// upside-down, else "landscape") and sizes its panel by device class and orientation:
//
//                 phone portrait   phone landscape   tablet (both)
//   header style  helveticaFontWhite30Bold (phone)   helveticaFontWhite30BoldIpad
//   body style    helveticaFontWhite24 (phone)       helveticaFontWhite24Ipad
//   panel         544 x 204 du     355 x 268 du      415 x 139 units
//   header width  520 du           320 du            360 units
//   body width    480 du           310 du            360 units
//   text inset    as laid out      as laid out       left 36, top 16 units
// (du: design units, converted by density; units: fixed.)

#include "component/alert/CPopup.h"

class CWarningPopup : public CPopup {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString bodyText READ bodyText WRITE setBodyText NOTIFY bodyTextChanged)
    Q_PROPERTY(QString headerText READ headerText CONSTANT)
    Q_PROPERTY(QString currentState READ currentState WRITE setCurrentState NOTIFY sizingChanged)
    Q_PROPERTY(double panelWidth READ panelWidth NOTIFY sizingChanged)
    Q_PROPERTY(double panelHeight READ panelHeight NOTIFY sizingChanged)
    Q_PROPERTY(double headerWidth READ headerWidth NOTIFY sizingChanged)
    Q_PROPERTY(double bodyWidth READ bodyWidth NOTIFY sizingChanged)
    Q_PROPERTY(QString headerStyle READ headerStyle NOTIFY sizingChanged)
    Q_PROPERTY(QString bodyStyle READ bodyStyle NOTIFY sizingChanged)
    Q_PROPERTY(double textInsetLeft READ textInsetLeft NOTIFY sizingChanged)
    Q_PROPERTY(double textInsetTop READ textInsetTop NOTIFY sizingChanged)
    Q_PROPERTY(QString arrowSource READ arrowSource NOTIFY sizingChanged)
    Q_PROPERTY(QString arrowSide READ arrowSide WRITE setArrowSide NOTIFY arrowSideChanged)
    Q_PROPERTY(double arrowWidth READ arrowWidth NOTIFY sizingChanged)
    Q_PROPERTY(double arrowHeight READ arrowHeight NOTIFY sizingChanged)
public:
    static inline const QString HEADER = QStringLiteral(QT_TR_NOOP("Meeting not found"));

    struct Sizing {
        double panelWidth, panelHeight, headerWidth, bodyWidth;
        QString headerStyle, bodyStyle;
        double insetLeft, insetTop; // negative: as the layout lays it out
    };
    static Sizing sizingFor(bool tablet, bool portrait, int applicationDpi);

    explicit CWarningPopup(QQuickItem* parent = nullptr);

    QString bodyText() const { return bodyText_; }
    void setBodyText(const QString& text);
    QString headerText() const { return tr(qUtf8Printable(HEADER)); }
    QString currentState() const { return currentState_; }
    void setCurrentState(const QString& state);

    double panelWidth() const { return sizing_.panelWidth; }
    double panelHeight() const { return sizing_.panelHeight; }
    double headerWidth() const { return sizing_.headerWidth; }
    double bodyWidth() const { return sizing_.bodyWidth; }
    QString headerStyle() const { return sizing_.headerStyle; }
    QString bodyStyle() const { return sizing_.bodyStyle; }
    double textInsetLeft() const { return sizing_.insetLeft; }
    double textInsetTop() const { return sizing_.insetTop; }
    QString arrowSource() const;
    // The side of the panel the arrow stands on, pointing away from it: "top", "bottom" or "right".
    QString arrowSide() const { return arrowSide_; }
    void setArrowSide(const QString& side);
    // The arrow as it points up (its length is the height).
    double arrowWidth() const;
    double arrowHeight() const;

    void open(QQuickItem* owner) override;
    void close() override;
    // Drops the orientation subscription and the announcements the pop-up follows; the login screen
    // calls it when it goes.
    Q_INVOKABLE void destroy();

signals:
    void bodyTextChanged();
    void sizingChanged();
    void arrowSideChanged();

protected:
    void componentComplete() override;

private:
    void size();
    void onOrientation();

    QString bodyText_;
    QString currentState_ = QStringLiteral("portrait");
    QString arrowSide_ = QStringLiteral("top");
    Sizing sizing_{};
    QMetaObject::Connection orientationConnection_;
    bool destroyed_ = false;
};
