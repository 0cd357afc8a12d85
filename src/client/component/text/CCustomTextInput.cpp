#include "component/text/CCustomTextInput.h"

#include <QMetaObject>

void CCustomTextInput::setField(QQuickItem* field) {
    if (field == field_) return;
    if (field_) disconnect(field_, nullptr, this, nullptr);
    field_ = field;
    // text written by code (an invocation filling the name) while the field is not being edited
    if (field_) connect(field_, SIGNAL(textChanged()), this, SLOT(onFieldTextChanged()));
    emit fieldChanged();
}

void CCustomTextInput::setDefaultText(const QString& text) {
    if (text == defaultText_) return;
    const bool wasShowing = complete_ && showingPlaceholder() && this->text() == defaultText_;
    defaultText_ = text;
    if (wasShowing) setText(defaultText_);
    emit defaultTextChanged();
}

void CCustomTextInput::setStyleName(const QString& name) {
    if (name == styleName_) return;
    styleName_ = name;
    emit styleNameChanged();
}

void CCustomTextInput::setDefaultTextStyleName(const QString& name) {
    if (name == defaultTextStyleName_) return;
    defaultTextStyleName_ = name;
    if (complete_ && showingPlaceholder()) setCurrentStyle(placeholderStyle());
    emit styleNameChanged();
}

void CCustomTextInput::setDisplayAsPassword(bool on) {
    if (on == displayAsPassword_) return;
    displayAsPassword_ = on;
    emit displayAsPasswordChanged();
}

bool CCustomTextInput::showingPlaceholder() const {
    return complete_ && !activeStyle_.isNull() && currentStyleName_ == placeholderStyle() && !focused_ &&
           text() == defaultText_;
}

QString CCustomTextInput::placeholderStyle() const {
    return defaultTextStyleName_.isEmpty() ? activeStyle_ : defaultTextStyleName_;
}

QString CCustomTextInput::text() const {
    return field_ ? field_->property("text").toString() : QString();
}

void CCustomTextInput::setText(const QString& text) {
    if (!field_) return;
    writing_ = true;
    field_->setProperty("text", text);
    writing_ = false;
}

void CCustomTextInput::setCurrentStyle(const QString& name) {
    if (name == currentStyleName_) return;
    currentStyleName_ = name;
    emit currentStyleNameChanged();
}

void CCustomTextInput::setMasked(bool on) {
    if (on == masked_) return;
    masked_ = on;
    emit maskedChanged();
}

void CCustomTextInput::creationComplete() {
    complete_ = true;
    activeStyle_ = styleName_.isNull() ? QStringLiteral("") : styleName_;
    passwordFlag_ = displayAsPassword_;
    if (text().isEmpty()) {
        setCurrentStyle(placeholderStyle());
        setMasked(false);
        setText(defaultText_);
    } else {
        setCurrentStyle(activeStyle_);
        setMasked(passwordFlag_);
    }
}

void CCustomTextInput::focusIn() {
    focused_ = true;
    if (text() == defaultText_) {
        setText(QString());
        setCurrentStyle(activeStyle_);
    }
    setMasked(passwordFlag_);
}

void CCustomTextInput::focusOut() {
    focused_ = false;
    if (text().isEmpty()) {
        setCurrentStyle(placeholderStyle());
        setMasked(false);
        setText(defaultText_);
    } else {
        setCurrentStyle(activeStyle_);
        if (passwordFlag_) setMasked(true);
    }
    emit currentStyleNameChanged();
}

void CCustomTextInput::onFieldTextChanged() {
    if (writing_ || !complete_ || focused_) return;
    const QString t = text();
    if (t.isEmpty()) {
        setCurrentStyle(placeholderStyle());
        setMasked(false);
        setText(defaultText_);
    } else if (t != defaultText_) {
        setCurrentStyle(activeStyle_);
        setMasked(passwordFlag_);
    }
    emit currentStyleNameChanged();
}

bool CCustomTextInput::isEmptyText(const QString& text, const QString& defaultText) {
    return text.isEmpty() || text == defaultText;
}

QString CCustomTextInput::textOf(const QQuickItem* field) {
    return field ? field->property("text").toString() : QString();
}

bool CCustomTextInput::isEmptyField(const QQuickItem* field) {
    if (!field) return true;
    return isEmptyText(field->property("text").toString(), field->property("defaultText").toString());
}
