#pragma once
// The one-button alert: a message and "OK". OK answers only while the alert is open; it raises
// popupClose() first, so that the owner sees the answer while the alert is still up, then closes it.
//
// Label width: 372 design units for a message shorter than convertToApplicationDPI(100) characters,
// else 500; the panel is the label width plus 140 design units wide and 210 design units plus the
// label's height high.

#include "component/alert/CPopup.h"

class CNativeAlert : public CFullScreenPopup {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(double labelWidth READ labelWidth NOTIFY messageChanged)
    Q_PROPERTY(double panelWidth READ panelWidth NOTIFY messageChanged)
public:
    static inline const QString OK_LABEL = QStringLiteral("OK");

    explicit CNativeAlert(QQuickItem* parent = nullptr) : CFullScreenPopup(parent) {}

    QString message() const { return message_; }
    // A null message is shown as empty text.
    void setMessage(const QString& message);
    // Replaces the text while the alert is shown.
    Q_INVOKABLE void setLabel(const QString& text) { setMessage(text); }

    double labelWidth() const;
    double panelWidth() const;
    Q_INVOKABLE double panelHeight(double labelHeight) const;

    static double labelWidthFor(qsizetype messageLength, int applicationDpi);

    Q_INVOKABLE void ok();

signals:
    void messageChanged();

private:
    QString message_ = QStringLiteral("");
};

// The leave-meeting confirmations (CancelPopup on phones, IpadConfirmationPopup on tablets): confirm
// raises popupClose() and leaves the pop-up open for its owner to close; cancel closes it with no
// answer. Both answer only while the pop-up is open.
class CConfirmationPopup : public CFullScreenPopup {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString question READ question CONSTANT)
public:
    static inline const QString QUESTION =
        QStringLiteral(QT_TR_NOOP("Are you sure you want to leave the meeting?"));

    explicit CConfirmationPopup(QQuickItem* parent = nullptr) : CFullScreenPopup(parent) {}
    QString question() const { return tr(qUtf8Printable(QUESTION)); }
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();
};
