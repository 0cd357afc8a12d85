#pragma once
// The behaviour of CustomTextInput, the text field whose placeholder is real text: while the field is
// empty and unfocused it shows `defaultText` in the placeholder style, unmasked; focus clears the
// placeholder and takes the field's own style; losing the focus with nothing typed brings the
// placeholder back. A password field masks what is typed, never the placeholder.
//
// A field counts as empty (for the screens' validation) when its text is empty or equals its
// placeholder.
//
// `text` is the field's text: the layout's field shows it and writes back every change, the user's
// typing included, so that code (the placeholder, a screen filling or clearing the field) sets the
// field's text only through this property.

#include <QObject>
#include <QQuickItem>
#include <QString>

class CCustomTextInput : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString defaultText READ defaultText WRITE setDefaultText NOTIFY defaultTextChanged)
    Q_PROPERTY(QString styleName READ styleName WRITE setStyleName NOTIFY styleNameChanged)
    Q_PROPERTY(QString defaultTextStyleName READ defaultTextStyleName WRITE setDefaultTextStyleName NOTIFY
                   styleNameChanged)
    Q_PROPERTY(bool displayAsPassword READ displayAsPassword WRITE setDisplayAsPassword NOTIFY
                   displayAsPasswordChanged)
    Q_PROPERTY(QString currentStyleName READ currentStyleName NOTIFY currentStyleNameChanged)
    Q_PROPERTY(bool masked READ masked NOTIFY maskedChanged)
    Q_PROPERTY(bool showingPlaceholder READ showingPlaceholder NOTIFY currentStyleNameChanged)
public:
    explicit CCustomTextInput(QObject* parent = nullptr) : QObject(parent) {}

    QString text() const { return text_; }
    // A change from outside the behaviour: typed, written back by the layout or set by a screen.
    void setText(const QString& text);
    QString defaultText() const { return defaultText_; }
    void setDefaultText(const QString& text);
    QString styleName() const { return styleName_; }
    void setStyleName(const QString& name);
    QString defaultTextStyleName() const { return defaultTextStyleName_; }
    void setDefaultTextStyleName(const QString& name);
    bool displayAsPassword() const { return displayAsPassword_; }
    void setDisplayAsPassword(bool on);

    QString currentStyleName() const { return currentStyleName_; }
    bool masked() const { return masked_; }
    bool showingPlaceholder() const;

    // The field's creation has completed (its own style and first text are known).
    Q_INVOKABLE void creationComplete();
    Q_INVOKABLE void focusIn();
    Q_INVOKABLE void focusOut();

    static bool isEmptyText(const QString& text, const QString& defaultText);
    // The behaviour of a CustomTextInput field (null for any other item).
    static CCustomTextInput* of(const QQuickItem* field);
    // A CustomTextInput field's text and emptiness ("" and empty for any other item).
    static bool isEmptyField(const QQuickItem* field);
    static QString textOf(const QQuickItem* field);

signals:
    void textChanged();
    void defaultTextChanged();
    void styleNameChanged();
    void displayAsPasswordChanged();
    void currentStyleNameChanged();
    void maskedChanged();

private:
    // The behaviour's own change (the placeholder shown or taken away).
    void writeText(const QString& text);
    void followTextWrittenByCode();
    void setCurrentStyle(const QString& name);
    void setMasked(bool on);
    QString placeholderStyle() const;

    QString text_;
    QString defaultText_;
    QString styleName_;
    QString defaultTextStyleName_;
    QString activeStyle_;
    QString currentStyleName_;
    bool displayAsPassword_ = false;
    bool passwordFlag_ = false;
    bool masked_ = false;
    bool complete_ = false;
    bool focused_ = false;
    bool writing_ = false;
};
