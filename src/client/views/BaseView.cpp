#include "views/BaseView.h"

#include "Main.h"
#include "ParlivoMobile.h"
#include "component/Device.h"
#include "component/alert/CDisconnectedPopup.h"
#include "component/navigator/QmlFactory.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "component/navigator/ViewNavigator.h"
#include "control/EventBus.h"
#include "control/event/ConnectionEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "platform/DeviceInfo.h"
#include "utilities/ParametersManager.h"
#include "utilities/SharedObjectManager.h"
#include "utilities/logging/SimpleLogger.h"

#include <QMetaObject>

BaseView::BaseView(QQuickItem* parent) : QQuickItem(parent) {}

BaseView::~BaseView() {
    if (added_) {
        // destroyed while shown: the subscriptions go with it, the tab bar must not stay hidden for it
        EventBus::getInstance().unsubscribeAll(this);
        QObject::disconnect(orientationConnection_);
    }
}

void BaseView::componentComplete() {
    QQuickItem::componentComplete();
    alertPopup_ =
        QmlFactory::createAs<CDisconnectedPopup>(this, QStringLiteral("DisconnectedPopup"), {}, this);
    emit alertPopupChanged();
}

void BaseView::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    emit titleChanged();
}

void BaseView::setActionBarVisible(bool visible) {
    if (visible == actionBarVisible_) return;
    actionBarVisible_ = visible;
    emit actionBarVisibleChanged();
}

void BaseView::setTabBarVisible(bool visible) {
    if (visible == tabBarVisible_) return;
    tabBarVisible_ = visible;
    emit tabBarVisibleChanged();
}

void BaseView::setActionBarHeight(double height) {
    if (qFuzzyCompare(height + 1, actionBarHeight_ + 1)) return;
    actionBarHeight_ = height;
    emit actionBarHeightChanged();
}

void BaseView::setRootContainer(QQuickItem* item) {
    if (item == rootContainer_) return;
    rootContainer_ = item;
    emit rootContainerChanged();
}

void BaseView::setCalloutSize(const QSizeF& size) {
    if (size == calloutSize_) return;
    calloutSize_ = size;
    emit calloutSizeChanged();
}

EventBus& BaseView::dispatcher() const {
    return EventBus::getInstance();
}

TabbedViewNavigator* BaseView::applicationNavigator() const {
    if (ParlivoMobile* app = ParlivoMobile::topLevelApplication())
        if (app->tabbedNavigator()) return app->tabbedNavigator();
    return navigator_ ? navigator_->tabbedNavigator() : nullptr;
}

void BaseView::addedToContainer(ViewNavigator* navigator) {
    if (added_) return;
    added_ = true;
    navigator_ = navigator;
    emit navigatorChanged();
    onAddEventHandler();
    emit addedChanged();
}

void BaseView::removedFromContainer() {
    if (!added_) return;
    onRemoveEventHandler();
    added_ = false;
    emit addedChanged();
}

void BaseView::followOrientation() {
    setState(Device::instance()->orientationState());
}

void BaseView::onAddEventHandler() {
    if (Main::getInstance()->isiPad() && objectName() == ACTION_VIEW)
        setCalloutSize(QSizeF(kActionViewWidth, kActionViewHeight));
    followOrientation();
    orientationConnection_ =
        connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::orientationChanged, this,
                [this] { followOrientation(); });
    dispatcher().subscribe(ConnectionEvent::NET_CONNECTION_LOST, this,
                           [this](AbstractCorvaniEvent&) { netConnectionLost(); });
    dispatcher().subscribe(ConnectionEvent::NET_CONNECTION_FOUND, this,
                           [this](AbstractCorvaniEvent&) { netConnectionFound(); });
}

void BaseView::onRemoveEventHandler() {
    dispatcher().unsubscribe(ConnectionEvent::NET_CONNECTION_LOST, this);
    dispatcher().unsubscribe(ConnectionEvent::NET_CONNECTION_FOUND, this);
    QObject::disconnect(orientationConnection_);
}

void BaseView::netConnectionLost() {
    if (TabbedViewNavigator* tabs = applicationNavigator()) tabs->hideTabBar();
    // the notice covers the whole screen as it is held, and follows it while open
    if (alertPopup_) alertPopup_->open(this);
}

bool BaseView::shouldRestartAudio(const QVariant& listeningEntry, bool showAudioListenButton) {
    const bool listening = !listeningEntry.isValid() || listeningEntry.isNull() || listeningEntry.toBool();
    return listening && showAudioListenButton;
}

void BaseView::netConnectionFound() {
    if (alertPopup_) alertPopup_->close();
    if (TabbedViewNavigator* tabs = applicationNavigator()) tabs->showTabBar();
    const QVariant listening =
        SharedObjectManager::getMeetingStateSO().value(SharedObjectManager::IS_LISTENING_ON_CONFERENCE);
    if (!shouldRestartAudio(listening, ParametersManager::getBoolean(ParameterEnum::showAudioListenButton)))
        return;
    StreamViewerModelLocator* locator = StreamViewerModelLocator::existingInstance();
    QObject* model = locator ? locator->mainViewPresentationModel() : nullptr;
    if (!model) {
        SimpleLogger::log(QStringLiteral("no main view model to restart the conference audio"));
        return;
    }
    if (!QMetaObject::invokeMethod(model, "createAudioStream"))
        SimpleLogger::log(QStringLiteral("the main view model cannot restart the conference audio"));
}

ViewNavigator* BaseView::navigator() const {
    return navigator_;
}

CDisconnectedPopup* BaseView::alertPopup() const {
    return alertPopup_;
}
