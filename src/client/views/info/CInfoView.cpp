#include "views/info/CInfoView.h"
#include "views/info/CConnectionPanel.h"

#include "Main.h"
#include "ParlivoMobile.h"
#include "component/alert/CPopup.h"
#include "component/navigator/QmlFactory.h"
#include "component/navigator/ScreenCatalogue.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "component/navigator/ViewNavigator.h"
#include "component/profile/CProfileImage.h"
#include "model/StreamViewerModelLocator.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "utilities/ParametersManager.h"
#include "utilities/SharedObjectManager.h"
#include "utilities/logging/SimpleLogger.h"

namespace {
QString textOr(ParameterEnum::Key key, const QString& fallback) {
    const QString value = ParametersManager::getString(key);
    return value.isEmpty() ? fallback : value;
}
} // namespace

CInfoView::CInfoView(QQuickItem* parent) : BaseView(parent) {}

CInfoView::~CInfoView() {
    dropLeavePopup();
}

CInfoView::ListeningDecision CInfoView::decideListening(const QVariant& storedChoice,
                                                        bool showAudioListenButton, bool hasAudioStream) {
    ListeningDecision d;
    // a stored true, or nothing stored yet, counts as listening
    if (shouldRestartAudio(storedChoice, showAudioListenButton)) {
        d.setOn = true;
        d.startAudio = !hasAudioStream;
    } else if (!showAudioListenButton) {
        d.disable = true;
    }
    return d;
}

double CInfoView::nameWidthUnits(bool portrait, bool tablet) {
    return portrait || tablet ? kNameWidthNarrow : kNameWidthWide;
}

double CInfoView::buttonWidth() const {
    return Main::getInstance()->convertToApplicationDPI(kButtonWidth);
}

MainViewPresentationModel* CInfoView::model() const {
    // only the meeting that exists: the screen never makes one
    return StreamViewerModelLocator::existingInstance()
               ? StreamViewerModelLocator::getMainViewPresentationModel()
               : nullptr;
}

void CInfoView::setSwitchState(bool checked, bool enabled) {
    if (checked == switchChecked_ && enabled == switchEnabled_) return;
    switchChecked_ = checked;
    switchEnabled_ = enabled;
    emit switchStateChanged();
}

void CInfoView::onAddEventHandler() {
    BaseView::onAddEventHandler();
    Main* main = Main::getInstance();
    joinButtonVisible_ = !main->isiPad();

    // listening
    MainViewPresentationModel* pm = model();
    const ListeningDecision d = decideListening(
        SharedObjectManager::getMeetingStateSO().value(SharedObjectManager::IS_LISTENING_ON_CONFERENCE),
        ParametersManager::getBoolean(ParameterEnum::showAudioListenButton), pm && pm->audioNetStream());
    if (d.setOn) setSwitchState(true, switchEnabled_);
    if (d.disable) setSwitchState(switchChecked_, false);
    if (d.startAudio) applySwitch(true);

    // host photo
    const QString photo = ParametersManager::getString(ParameterEnum::meetingHostPhotoURL);
    if (!photo.isEmpty() && profileImageLarge_) profileImageLarge_->setImage(photo);

    hostName_ = textOr(ParameterEnum::meetingHostName, tr(qUtf8Printable(HOST_NAME_NOT_FOUND)));
    hostTitle_ = textOr(ParameterEnum::meetingHostTitle, tr(qUtf8Printable(HOST_TITLE_NOT_FOUND)));
    meetingName_ = textOr(ParameterEnum::meetingName, tr(qUtf8Printable(MEETING_NAME_NOT_FOUND)));
    meetingTopic_ = textOr(ParameterEnum::meetingTopic, tr(qUtf8Printable(DESCRIPTION_NOT_FOUND)));
    meetingId_ = textOr(ParameterEnum::meetingID, tr(qUtf8Printable(MEETING_ID_NOT_FOUND)));
    emit textsChanged();

    // set at each addition, not on rotation
    nameFieldWidth_ = main->convertToApplicationDPI(nameWidthUnits(main->isPortraitView(), main->isiPad()));
    emit layoutChanged();
}

void CInfoView::onRemoveEventHandler() {
    BaseView::onRemoveEventHandler();
    if (leavePopup_) QObject::disconnect(leavePopup_, &CPopup::popupClose, this, nullptr);
}

void CInfoView::switchToggled(bool on) {
    if (!isAdded()) return;
    setSwitchState(on, switchEnabled_);
    applySwitch(on);
}

void CInfoView::applySwitch(bool on) {
    MainViewPresentationModel* pm = model();
    QVariantMap& record = SharedObjectManager::getMeetingStateSO();
    if (on) {
        record.insert(SharedObjectManager::IS_LISTENING_ON_CONFERENCE, true);
        if (!SharedObjectManager::flushSO())
            SimpleLogger::log(QStringLiteral("the listening choice could not be saved"));
        if (pm) pm->createAudioStream();
    } else {
        if (pm) pm->closeAudioStream();
        record.insert(SharedObjectManager::IS_LISTENING_ON_CONFERENCE, false);
        if (!SharedObjectManager::flushSO())
            SimpleLogger::log(QStringLiteral("the listening choice could not be saved"));
    }
}

void CInfoView::joinPressed() {
    if (!isAdded()) return;
    if (TabbedViewNavigator* tabs = applicationNavigator())
        tabs->setSelectedIndex(ParlivoMobile::MEETING_TAB);
}

void CInfoView::connectionPressed() {
    if (!isAdded()) return;
    if (CConnectionPanel* panel = CConnectionPanel::current())
        panel->open();
    else
        SimpleLogger::log(QStringLiteral("no connection panel to open"));
}

void CInfoView::leavePressed() {
    if (!isAdded()) return;
    dropLeavePopup();
    const QString type = Main::getInstance()->isiPad() ? QStringLiteral("IpadConfirmationPopup")
                                                       : QStringLiteral("CancelPopup");
    CPopup* popup = QmlFactory::createAs<CPopup>(this, type, {}, this);
    if (!popup) return;
    connect(popup, &CPopup::popupClose, this, &CInfoView::onLeaveConfirmed);
    leavePopup_ = popup;
    emit leavePopupChanged();
    popup->open(this);
}

void CInfoView::dropLeavePopup() {
    if (!leavePopup_) return;
    CPopup* popup = leavePopup_;
    leavePopup_ = nullptr;
    QObject::disconnect(popup, nullptr, this, nullptr);
    popup->close();
    popup->deleteLater();
    emit leavePopupChanged();
}

void CInfoView::onLeaveConfirmed() {
    dropLeavePopup();
    // The first tab's stack: where the login screen lives. Without the shell (a stack of its own) it is
    // the stack that shows this screen.
    TabbedViewNavigator* tabs = applicationNavigator();
    QPointer<ViewNavigator> home = tabs ? tabs->navigatorAt(ParlivoMobile::HOME_TAB) : navigator();
    StreamViewerModelLocator::reset();
    if (home) {
        // this screen may be on that stack: it is removed now and deleted later
        home->popAll();
        home->pushView(ScreenCatalogue::LOGIN);
    }
    emit meetingLeft();
}
