#include "views/login/CLoginView.h"

#include "ApplicationLife.h"
#include "Main.h"
#include "ParlivoMobile.h"
#include "component/alert/CWarningPopup.h"
#include "component/navigator/QmlFactory.h"
#include "component/navigator/ScreenCatalogue.h"
#include "component/navigator/SoftKeyboard.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "component/navigator/ViewNavigator.h"
#include "component/text/CCustomTextInput.h"
#include "control/EventBus.h"
#include "control/event/ApplicationInitializeEvent.h"
#include "control/event/ConnectionEvent.h"
#include "control/event/DataLoaderEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "model/domain/Meeting.h"
#include "platform/Browser.h"
#include "platform/DeviceInfo.h"
#include "platform/Settings.h"
#include "skins/MultiDensityBitmapSource.h"
#include "utilities/ParametersManager.h"
#include "utilities/logging/SimpleLogger.h"
#include "views/signup/CSignupWrapperAlert.h"

#include <QQuickWindow>
#include <QUrl>

namespace {
const QString kSchemePrefix = QStringLiteral("parlivo:");
} // namespace

CLoginView::CLoginView(QQuickItem* parent) : BaseView(parent) {}

CLoginView::~CLoginView() {
    ApplicationLife::instance().unsubscribeInvoke(this);
    for (const auto& c : std::as_const(keyboardConnections_))
        QObject::disconnect(c);
}

void CLoginView::setNameField(QQuickItem* item) {
    if (item == nameField_) return;
    nameField_ = item;
    emit controlsChanged();
}

void CLoginView::setMeetingId(QQuickItem* item) {
    if (item == meetingId_) return;
    meetingId_ = item;
    emit controlsChanged();
}

void CLoginView::setLoginFieldsImage(QQuickItem* item) {
    if (item == loginFieldsImage_) return;
    loginFieldsImage_ = item;
    emit controlsChanged();
}

QString CLoginView::logoSource() const {
    if (tablet_) return QStringLiteral("qrc:/assets/mobile/ipad-login-logo.png");
    return MultiDensityBitmapSource::pick(QStringLiteral("qrc:/assets/mobile/logo-login.png"),
                                          platform::DeviceInfo::instance().pictureDpi());
}

QString CLoginView::fieldsSource() const {
    if (tablet_) return QStringLiteral("qrc:/assets/mobile/ipad-login-fields.png");
    return MultiDensityBitmapSource::pick(QStringLiteral("qrc:/assets/mobile/login-fields.png"),
                                          platform::DeviceInfo::instance().pictureDpi());
}

double CLoginView::buttonWidth() const {
    // the high-density tablet's buttons are twice as many pixels wide: the same width in its logical units
    if (tablet_) return pad3_ ? 600 / platform::DeviceInfo::instance().devicePixelRatio() : 300;
    return Main::getInstance()->convertToApplicationDPI(500);
}

double CLoginView::fieldWidth() const {
    if (tablet_) return 360;
    return Main::getInstance()->convertToApplicationDPI(500);
}

// ---- decisions ----

QString CLoginView::validate(const QString& name, const QString& nameDefault, const QString& meetingId,
                             const QString& meetingIdDefault) {
    if (CCustomTextInput::isEmptyText(name, nameDefault)) return tr(qUtf8Printable(NAME_REQUIRED));
    if (CCustomTextInput::isEmptyText(meetingId, meetingIdDefault))
        return tr(qUtf8Printable(MEETING_ID_REQUIRED));
    return QStringLiteral("");
}

QString CLoginView::screenAfterJoin(bool isiPad) {
    return isiPad ? ScreenCatalogue::MEETING : ScreenCatalogue::INFO;
}

QUrl CLoginView::privacyPolicyUrl(const QString& webSiteUrl) {
    const QUrl site(webSiteUrl, QUrl::StrictMode);
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(site.host());
    if (site.port() > 0 && site.scheme() == QLatin1String("https")) url.setPort(site.port());
    url.setPath(PRIVACY_POLICY_PATH);
    return url;
}

const QStringList& CLoginView::invocationKeys() {
    // a link identifies the attendee and the meeting; everything else comes from the meeting's settings
    static const QStringList keys{ParameterEnum::getName(ParameterEnum::attendeeName),
                                  ParameterEnum::getName(ParameterEnum::meetingLookupID),
                                  ParameterEnum::getName(ParameterEnum::attendeeEmail)};
    return keys;
}

bool CLoginView::meetingNeedsReset(const Meeting* meeting) {
    if (!meeting) return false;
    if (meeting->netConnection() && meeting->netConnection()->connected()) return true;
    // a meeting made before this lookup goes on trying the server it read when it was made
    const QString expected = meeting->currentProtocol() + QStringLiteral("://") +
                             ParametersManager::getString(ParameterEnum::rtmpUrl) + QLatin1Char(':') +
                             meeting->currentPort() + ParametersManager::getString(ParameterEnum::directory);
    return meeting->rtmpURL() != expected ||
           meeting->getMode() != ParametersManager::getString(ParameterEnum::meetingMode);
}

CLoginView::WarningPlacement CLoginView::warningPlacement(bool portrait, const QRectF& fields,
                                                          const QSizeF& panel, const QSizeF& arrow,
                                                          const QSizeF& stage) {
    const double gap = 4;
    WarningPlacement p;
    QSizeF whole;
    if (fields.top() - gap >= panel.height() + arrow.height()) {
        p.arrowSide = QStringLiteral("bottom");
        whole = QSizeF(panel.width(), panel.height() + arrow.height());
        p.at = QPointF(fields.center().x() - whole.width() / 2, fields.top() - gap - whole.height());
    } else if (!portrait && fields.left() - gap >= panel.width() + arrow.height()) {
        p.arrowSide = QStringLiteral("right");
        whole = QSizeF(panel.width() + arrow.height(), panel.height());
        p.at = QPointF(fields.left() - gap - whole.width(), fields.center().y() - whole.height() / 2);
    } else {
        p.arrowSide = QStringLiteral("top");
        whole = QSizeF(panel.width(), panel.height() + arrow.height());
        p.at = QPointF(fields.center().x() - whole.width() / 2, fields.bottom() + gap);
    }
    p.at.setX(qBound(0.0, p.at.x(), qMax(0.0, stage.width() - whole.width())));
    p.at.setY(qBound(0.0, p.at.y(), qMax(0.0, stage.height() - whole.height())));
    return p;
}

// ---- life ----

void CLoginView::classBegin() {
    BaseView::classBegin();
    // pre-initialised: a link that opened the application reaches the screen once its fields exist
    ApplicationLife::instance().subscribeInvoke(this, [this](const QStringList& a) { onInvoke(a); });
}

void CLoginView::onAddEventHandler() {
    BaseView::onAddEventHandler();
    auto& bus = dispatcher();
    bus.subscribe(
        DataLoaderEvent::SUCCESS, this, [this](AbstractCorvaniEvent&) { onLookupSucceeded(); }, 1);
    bus.subscribe(
        DataLoaderEvent::FAILURE_ID, this, [this](AbstractCorvaniEvent&) { onLookupFailed(); }, 1);
    bus.subscribe(
        DataLoaderEvent::FAILURE_OTHER, this, [this](AbstractCorvaniEvent&) { onLookupFailed(); }, 1);
    SoftKeyboard* keyboard = SoftKeyboard::instance();
    keyboardConnections_ << connect(keyboard, &SoftKeyboard::activating, this, [this] {
        setExtrasVisible(false);
    }) << connect(keyboard, &SoftKeyboard::deactivated, this, [this] { setExtrasVisible(true); });
    // device variants
    tablet_ = Main::getInstance()->isiPad();
    pad3_ = Main::getInstance()->isPad3();
    emit variantChanged();
    wp_ = QmlFactory::createAs<CWarningPopup>(this, QStringLiteral("WarningPopup"), {}, this);
    emit warningPopupChanged();
    // an open warning is placed again after every turn, once the turned layout and panel are in place
    keyboardConnections_ << connect(&platform::DeviceInfo::instance(),
                                    &platform::DeviceInfo::orientationChanged, this, [this] {
                                        if (wp_ && wp_->isOpen())
                                            QMetaObject::invokeMethod(
                                                this, [this] { placeWarning(); }, Qt::QueuedConnection);
                                    });
}

void CLoginView::onRemoveEventHandler() {
    BaseView::onRemoveEventHandler();
    dispatcher().unsubscribeAll(this);
    establishedSubscribed_ = false;
    ApplicationLife::instance().unsubscribeInvoke(this);
    for (const auto& c : std::as_const(keyboardConnections_))
        QObject::disconnect(c);
    keyboardConnections_.clear();
    if (wp_) {
        wp_->close();
        wp_->destroy();
        wp_->deleteLater();
        wp_ = nullptr;
        emit warningPopupChanged();
    }
    if (signupViewWrapper_) {
        signupViewWrapper_->close();
        signupViewWrapper_->deleteLater();
        signupViewWrapper_ = nullptr;
        emit signupViewWrapperChanged();
    }
}

QStringList CLoginView::invocationPairs(const QString& argument, QStringList* ignoredKeys) {
    QString rest = argument;
    const qsizetype at = rest.indexOf(kSchemePrefix);
    if (at >= 0) rest.remove(at, kSchemePrefix.size());
    QStringList accepted;
    for (const QString& item : rest.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString key = item.section(QLatin1Char('='), 0, 0);
        if (invocationKeys().contains(key))
            accepted << item;
        else if (ignoredKeys)
            *ignoredKeys << key;
    }
    return accepted;
}

void CLoginView::onInvoke(const QStringList& arguments) {
    if (arguments.size() == 1) {
        QStringList ignored;
        ParametersManager::setParamsFromQueryArray(invocationPairs(arguments.first(), &ignored));
        // the names only: a link's values may be anything
        if (!ignored.isEmpty())
            SimpleLogger::log(
                QStringLiteral("invocation: ignored %1 pair(s) that a link may not set").arg(ignored.size()));
    }
    CCustomTextInput* nameInput = CCustomTextInput::of(nameField_);
    const QString name = ParametersManager::getString(ParameterEnum::attendeeName);
    const bool fillName = !name.isEmpty() && nameInput;
    if (fillName) nameInput->setText(name);
    CCustomTextInput* idInput = CCustomTextInput::of(meetingId_);
    const QString id = ParametersManager::getString(ParameterEnum::meetingLookupID);
    const bool fillId = !id.isEmpty() && idInput;
    if (fillId) idInput->setText(id);
    // which fields, never their values
    SimpleLogger::log(QStringLiteral("invocation with %1 argument(s): name field %2, meeting ID field %3")
                          .arg(arguments.size())
                          .arg(fillName ? QStringLiteral("filled") : QStringLiteral("unchanged"),
                               fillId ? QStringLiteral("filled") : QStringLiteral("unchanged")));
}

// ---- join ----

void CLoginView::join() {
    closeWarning();
    setInputErrorText(QStringLiteral(""));
    const QString name = CCustomTextInput::textOf(nameField_);
    const QString id = CCustomTextInput::textOf(meetingId_);
    const CCustomTextInput* nameInput = CCustomTextInput::of(nameField_);
    const CCustomTextInput* idInput = CCustomTextInput::of(meetingId_);
    const QString message = validate(name, nameInput ? nameInput->defaultText() : QString(), id,
                                     idInput ? idInput->defaultText() : QString());
    if (!message.isEmpty()) {
        setInputErrorText(message);
        return;
    }
    auto& params = ParametersManager::params();
    // a name stored already (from a link or an earlier join) stays the name used
    if (ParametersManager::getString(ParameterEnum::attendeeName).isEmpty())
        params.insert(ParameterEnum::getName(ParameterEnum::attendeeName), name);
    if (!ParametersManager::getString(ParameterEnum::meetingLookupID).isEmpty())
        params.insert(ParameterEnum::getName(ParameterEnum::meetingLookupID), id);
    setShowSpinner(true);
    Main::getInstance()->loadMeetingInfo(id);
}

void CLoginView::onLookupSucceeded() {
    if (signupPopupOpen()) return;
    if (!establishedSubscribed_) {
        establishedSubscribed_ = true;
        dispatcher().subscribe(ConnectionEvent::NET_CONNECTION_ESTABLISHED, this,
                               [this](AbstractCorvaniEvent&) { onConnectionEstablished(); });
    }
    if (StreamViewerModelLocator* locator = StreamViewerModelLocator::existingInstance()) {
        if (meetingNeedsReset(locator->currentMeeting())) StreamViewerModelLocator::reset();
    } else {
        StreamViewerModelLocator::getInstance(); // the meeting starts connecting now
    }
    ApplicationInitializeEvent().dispatch();
}

void CLoginView::onConnectionEstablished() {
    ViewNavigator* stack = navigator();
    TabbedViewNavigator* tabs = stack ? stack->tabbedNavigator() : nullptr;
    if (!tabs) return;
    tabs->setTabEnabled(ParlivoMobile::PARTICIPANT_TAB,
                        ParametersManager::getBoolean(ParameterEnum::participantListVisible));
    tabs->setTabEnabled(ParlivoMobile::CHAT_TAB, ParametersManager::getBoolean(ParameterEnum::chatEnabled));
    const QString next = screenAfterJoin(Main::getInstance()->isiPad());
    // this screen goes with the stack's screens, its subscriptions with it
    stack->popAll();
    stack->pushView(next);
}

void CLoginView::onLookupFailed() {
    if (signupPopupOpen()) return;
    setShowSpinner(false);
    if (!wp_) return;
    wp_->setBodyText(tr(qUtf8Printable(LOOKUP_FAILED)));
    placeWarning();
    wp_->open(this);
}

void CLoginView::placeWarning() {
    if (!wp_) return;
    wp_->setCurrentState(state() == QLatin1String("landscape") ? QStringLiteral("landscape")
                                                               : QStringLiteral("portrait"));
    const bool portrait = wp_->currentState() != QLatin1String("landscape");
    // the fields' place after this orientation's layout, not the one before it
    QList<QQuickItem*> chain;
    for (QQuickItem* i = loginFieldsImage_; i && i != this; i = i->parentItem())
        chain.prepend(i);
    ensurePolished();
    for (QQuickItem* i : std::as_const(chain))
        i->ensurePolished();
    const QRectF fields =
        loginFieldsImage_
            ? loginFieldsImage_->mapRectToItem(nullptr, QRectF(QPointF(0, 0), loginFieldsImage_->size()))
            : QRectF(0, height() / 2, width(), 0);
    // the pop-up lies in the window's content, whose units are the screen's
    const QRectF inContent = window() ? window()->contentItem()->mapRectFromScene(fields) : fields;
    Main* main = Main::getInstance();
    const QSizeF stage(main->getStageWidth(), main->getStageHeight());
    const WarningPlacement place =
        warningPlacement(portrait, inContent, QSizeF(wp_->panelWidth(), wp_->panelHeight()),
                         QSizeF(wp_->arrowWidth(), wp_->arrowHeight()), stage);
    wp_->setArrowSide(place.arrowSide);
    wp_->setPosition(place.at);
}

void CLoginView::closeWarning() {
    if (wp_) wp_->close();
}

bool CLoginView::signupPopupOpen() const {
    return signupViewWrapper_ && signupViewWrapper_->isOpen();
}

// ---- the other controls ----

void CLoginView::signup() {
    closeWarning();
    if (!Main::getInstance()->isiPad()) {
        if (ViewNavigator* stack = navigator()) {
            stack->popAll();
            stack->pushView(ScreenCatalogue::SIGNUP);
        }
        return;
    }
    if (signupViewWrapper_) signupViewWrapper_->deleteLater();
    signupViewWrapper_ =
        QmlFactory::createAs<CSignupWrapperAlert>(this, QStringLiteral("SignupWrapperAlert"), {}, this);
    emit signupViewWrapperChanged();
    if (signupViewWrapper_) signupViewWrapper_->open(this);
}

void CLoginView::nameEntered() {
    closeWarning();
    if (nameField_) nameField_->setFocus(false);
    if (meetingId_) meetingId_->forceActiveFocus();
}

void CLoginView::meetingIdEntered() {
    closeWarning();
    if (meetingId_) meetingId_->setFocus(false);
    join();
}

void CLoginView::fieldFocused() {
    closeWarning();
}

void CLoginView::openPrivacyPolicy() {
    platform::Browser::openUrl(privacyPolicyUrl(platform::Settings::instance().webSiteUrl()));
}

void CLoginView::setInputErrorText(const QString& text) {
    if (text == inputErrorText_) return;
    inputErrorText_ = text;
    emit inputErrorTextChanged();
}

void CLoginView::setShowSpinner(bool on) {
    if (on == showSpinner_) return;
    showSpinner_ = on;
    emit showSpinnerChanged();
}

void CLoginView::setExtrasVisible(bool on) {
    if (on == extrasVisible_) return;
    extrasVisible_ = on;
    emit extrasVisibleChanged();
}

CWarningPopup* CLoginView::warningPopup() const {
    return wp_;
}

CSignupWrapperAlert* CLoginView::signupViewWrapper() const {
    return signupViewWrapper_;
}
