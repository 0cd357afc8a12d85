#include "views/signup/CSignupView.h"

#include "ApplicationLife.h"
#include "Main.h"
#include "component/alert/CNativeAlert.h"
#include "component/navigator/QmlFactory.h"
#include "component/navigator/ScreenCatalogue.h"
#include "component/navigator/SoftKeyboard.h"
#include "component/navigator/ViewNavigator.h"
#include "component/text/CCustomTextInput.h"
#include "control/EventBus.h"
#include "control/event/DataLoaderEvent.h"
#include "platform/DeviceInfo.h"
#include "platform/Settings.h"
#include "skins/MultiDensityBitmapSource.h"

#include <QUrl>

CSignupView::CSignupView(QQuickItem* parent) : BaseView(parent) {
    setTitle(tr(qUtf8Printable(TITLE)));
    setTabBarVisible(false);
}

void CSignupView::setField(int index, QQuickItem* field) {
    if (fields_[index] == field) return;
    fields_[index] = field;
    emit controlsChanged();
}

double CSignupView::signupButtonWidth() const {
    return Main::getInstance()->convertToApplicationDPI(562);
}
double CSignupView::fieldWidth() const {
    return Main::getInstance()->convertToApplicationDPI(530);
}

QString CSignupView::doubleFieldSource() const {
    return MultiDensityBitmapSource::pick(
        QStringLiteral("qrc:/assets/mobile/login-assets/signup-field-double.png"),
        platform::DeviceInfo::instance().pictureDpi());
}

QString CSignupView::singleFieldSource() const {
    return MultiDensityBitmapSource::pick(
        QStringLiteral("qrc:/assets/mobile/login-assets/signup-field-single.png"),
        platform::DeviceInfo::instance().pictureDpi());
}

QString CSignupView::logoSource() const {
    return MultiDensityBitmapSource::pick(QStringLiteral("qrc:/assets/mobile/login-assets/signup-logo.png"),
                                          platform::DeviceInfo::instance().pictureDpi());
}

// ---- decisions ----

QString CSignupView::validate(const Input& in) {
    if (CCustomTextInput::isEmptyText(in.firstName, in.firstNameDefault))
        return tr(qUtf8Printable(FIRST_NAME_REQUIRED));
    if (CCustomTextInput::isEmptyText(in.lastName, in.lastNameDefault))
        return tr(qUtf8Printable(LAST_NAME_REQUIRED));
    if (CCustomTextInput::isEmptyText(in.email, in.emailDefault)) return tr(qUtf8Printable(EMAIL_REQUIRED));
    if (!Main::validateEmail(in.email)) return tr(qUtf8Printable(EMAIL_MALFORMED));
    // the passwords as the fields show them: a placeholder takes part in the comparison
    if (in.password1 != in.password2) return tr(qUtf8Printable(PASSWORDS_DIFFER));
    return QStringLiteral("");
}

QString CSignupView::failureText(const QString& message) {
    if (!message.contains(QLatin1Char('|'))) return message;
    return message.section(QLatin1Char('|'), 1, 1);
}

QString CSignupView::successText(const QString& webSiteUrl) {
    return tr("Your Parlivo account has been created! Check your email or login to %1 to host a meeting.")
        .arg(QUrl(webSiteUrl).host());
}

std::array<bool, 3> CSignupView::groupsForFocus(int group) {
    return {group == 0, group == 1, group == 2};
}

// ---- life ----

void CSignupView::onAddEventHandler() {
    BaseView::onAddEventHandler();
    Main* main = Main::getInstance();
    phone_ = !main->isiPad() && !main->isPad3();
    ApplicationLife& life = ApplicationLife::instance();
    if (phone_) life.setDisplayOrientation(platform::Orientation::Default);
    life.setAutoOrients(false);
    emit variantChanged();
    auto& bus = dispatcher();
    bus.subscribe(DataLoaderEvent::SUCCESS, this, [this](AbstractCorvaniEvent&) { onSucceeded(); });
    bus.subscribeAs<DataLoaderEvent>(DataLoaderEvent::FAILURE_ID, this,
                                     [this](DataLoaderEvent& e) { onFailed(e); });
    bus.subscribeAs<DataLoaderEvent>(DataLoaderEvent::FAILURE_OTHER, this,
                                     [this](DataLoaderEvent& e) { onFailed(e); });
    keyboardConnection_ =
        connect(SoftKeyboard::instance(), &SoftKeyboard::deactivated, this, [this] { showAllGroups(); });
}

void CSignupView::onRemoveEventHandler() {
    BaseView::onRemoveEventHandler();
    auto& bus = dispatcher();
    bus.unsubscribe(DataLoaderEvent::SUCCESS, this);
    bus.unsubscribe(DataLoaderEvent::FAILURE_ID, this);
    bus.unsubscribe(DataLoaderEvent::FAILURE_OTHER, this);
    QObject::disconnect(keyboardConnection_);
    ApplicationLife::instance().setAutoOrients(true);
}

// ---- sign up ----

void CSignupView::signUp() {
    setInputErrorText(QStringLiteral(""));
    auto def = [](const QQuickItem* f) {
        const CCustomTextInput* input = CCustomTextInput::of(f);
        return input ? input->defaultText() : QString();
    };
    const Input in{CCustomTextInput::textOf(firstName()), def(firstName()),
                   CCustomTextInput::textOf(lastName()),  def(lastName()),
                   CCustomTextInput::textOf(email()),     def(email()),
                   CCustomTextInput::textOf(password1()), CCustomTextInput::textOf(password2())};
    const QString message = validate(in);
    if (!message.isEmpty()) {
        setInputErrorText(message);
        showAlert(message);
        return;
    }
    setShowSpinner(true);
    requestPending_ = true;
    Main::getInstance()->signupUser(in.firstName, in.lastName, in.email, in.password1);
}

void CSignupView::onSucceeded() {
    // only the answer to this screen's own request (a meeting lookup shares the event)
    if (!requestPending_) return;
    requestPending_ = false;
    setShowSpinner(false);
    showAlert(successText(platform::Settings::instance().webSiteUrl()));
    if (nativeAlert_)
        connect(nativeAlert_, &CPopup::popupClose, this, [this] {
            setShowSpinner(false);
            leave();
        });
}

void CSignupView::onFailed(DataLoaderEvent& event) {
    if (!requestPending_) return;
    requestPending_ = false;
    setShowSpinner(false);
    event.stopImmediatePropagation();
    showAlert(failureText(event.getMessage()));
}

void CSignupView::showAlert(const QString& message) {
    if (nativeAlert_) {
        nativeAlert_->close();
        nativeAlert_->deleteLater();
    }
    nativeAlert_ = QmlFactory::createAs<CNativeAlert>(this, QStringLiteral("NativeAlert"),
                                                      {{QStringLiteral("message"), message}}, this);
    emit nativeAlertChanged();
    if (nativeAlert_) nativeAlert_->open(this);
}

void CSignupView::cancel() {
    leave();
}

void CSignupView::leave() {
    if (ViewNavigator* stack = navigator()) {
        stack->popAll();
        stack->pushView(ScreenCatalogue::LOGIN);
        return;
    }
    emit popupClose();
}

// ---- focus and keyboard ----

void CSignupView::fieldFocused(int group) {
    if (!phone_ || group < 0 || group > 2) return;
    setGroups(groupsForFocus(group), false);
}

void CSignupView::showAllGroups() {
    setGroups({true, true, true}, true);
}

void CSignupView::setGroups(const std::array<bool, 3>& groups, bool button) {
    if (groups == groups_ && button == signupButtonVisible_) return;
    groups_ = groups;
    signupButtonVisible_ = button;
    emit groupsChanged();
}

void CSignupView::fieldEntered(int field) {
    if (field < 0 || field >= FieldCount) return;
    if (fields_[field]) fields_[field]->setFocus(false);
    if (field == Password2) {
        signUp();
        return;
    }
    if (!phone_ && fields_[field + 1]) fields_[field + 1]->forceActiveFocus();
}

void CSignupView::setInputErrorText(const QString& text) {
    if (text == inputErrorText_) return;
    inputErrorText_ = text;
    emit inputErrorTextChanged();
}

void CSignupView::setShowSpinner(bool on) {
    if (on == showSpinner_) return;
    showSpinner_ = on;
    emit showSpinnerChanged();
}

CNativeAlert* CSignupView::nativeAlert() const {
    return nativeAlert_;
}
