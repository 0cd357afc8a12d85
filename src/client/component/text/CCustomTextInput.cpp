#include "component/text/CCustomTextInput.h"

void CCustomTextInput::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    emit textChanged();
    // the field shows it by now; the behaviour's own change needs no following
    if (!writing_) followTextWrittenByCode();
}

void CCustomTextInput::setDefaultText(const QString& text) {
    if (text == defaultText_) return;
    const bool wasShowing = complete_ && showingPlaceholder() && this->text() == defaultText_;
    defaultText_ = text;
    if (wasShowing) writeText(defaultText_);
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

void CCustomTextInput::writeText(const QString& text) {
    writing_ = true;
    setText(text);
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
        writeText(defaultText_);
    } else {
        setCurrentStyle(activeStyle_);
        setMasked(passwordFlag_);
    }
}

void CCustomTextInput::focusIn() {
    focused_ = true;
    if (text() == defaultText_) {
        writeText(QString());
        setCurrentStyle(activeStyle_);
    }
    setMasked(passwordFlag_);
}

void CCustomTextInput::focusOut() {
    focused_ = false;
    if (text().isEmpty()) {
        setCurrentStyle(placeholderStyle());
        setMasked(false);
        writeText(defaultText_);
    } else {
        setCurrentStyle(activeStyle_);
        if (passwordFlag_) setMasked(true);
    }
    emit currentStyleNameChanged();
}

void CCustomTextInput::followTextWrittenByCode() {
    // text written by code (an invocation filling the name) while the field is not being edited
    if (!complete_ || focused_) return;
    const QString t = text_;
    if (t.isEmpty()) {
        setCurrentStyle(placeholderStyle());
        setMasked(false);
        writeText(defaultText_);
    } else if (t != defaultText_) {
        setCurrentStyle(activeStyle_);
        setMasked(passwordFlag_);
    }
    emit currentStyleNameChanged();
}

bool CCustomTextInput::isEmptyText(const QString& text, const QString& defaultText) {
    return text.isEmpty() || text == defaultText;
}

CCustomTextInput* CCustomTextInput::of(const QQuickItem* field) {
    return field ? field->findChild<CCustomTextInput*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QString CCustomTextInput::textOf(const QQuickItem* field) {
    const CCustomTextInput* behaviour = of(field);
    return behaviour ? behaviour->text() : QString();
}

bool CCustomTextInput::isEmptyField(const QQuickItem* field) {
    const CCustomTextInput* behaviour = of(field);
    return !behaviour || isEmptyText(behaviour->text(), behaviour->defaultText());
}
