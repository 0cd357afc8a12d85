#include "views/meeting/CMeetingView.h"

#include "Main.h"
#include "ParlivoMobile.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "control/EventBus.h"
#include "control/event/ChatEvent.h"
#include "control/event/ConnectionEvent.h"
#include "control/event/SetMousePositionServerEvent.h"
#include "control/event/SetVideoDimensionsFromServerEvent.h"
#include "control/event/StartDesktopNetStreamVideoEvent.h"
#include "control/event/ViewEvent.h"
#include "gesture/GestureContainer.h"
#include "media/VideoDecoder.h"
#include "media/VideoSurface.h"
#include "model/StreamViewerModelLocator.h"
#include "model/presentation/MainViewPresentationModel.h"
#include "platform/DeviceInfo.h"
#include "platform/Timer.h"
#include "rtmp/client/MediaStream.h"
#include "utilities/ParametersManager.h"
#include "utilities/SharedObjectManager.h"
#include "utilities/logging/SimpleLogger.h"

#include <cmath>

// ---- decisions ----

bool CMeetingView::isListenButtonShown(bool showAudioListenButton, bool isiPad) {
    return showAudioListenButton && !isiPad;
}

bool CMeetingView::pressListenAtConnection(const QVariant& storedChoice, bool showAudioListenButton,
                                           bool listenOn) {
    // only a choice the user made: an absent entry (first run) does not count as listening here
    const bool storedTrue = storedChoice.metaType().id() == QMetaType::Bool && storedChoice.toBool();
    return storedTrue && showAudioListenButton && !listenOn;
}

double CMeetingView::clampThousandths(double value) {
    if (value <= 0) return 1;
    if (value >= 1000) return 999;
    return value;
}

QPointF CMeetingView::pointerPosition(double x, double y, const QSizeF& video, const QTransform& toScreen,
                                      double raise) {
    const double cx = clampThousandths(x);
    const double cy = clampThousandths(y);
    // the −2, −4 put the arrow's tip on the point; taken before the transform, they grow with the zoom
    const QPointF own(video.width() * cx / 1000.0 - 2, video.height() * cy / 1000.0 - 4);
    const QPointF screen = toScreen.map(own);
    return QPointF(screen.x(), screen.y() - raise);
}

bool CMeetingView::countsChatBadge(bool chatButtonEnabled, bool calloutOpen) {
    return chatButtonEnabled && !calloutOpen;
}

// ---- construction ----

CMeetingView::CMeetingView(QQuickItem* parent) : BaseView(parent) {
    const bool pad = Main::getInstance()->isiPad();
    setActionBarVisible(pad);
    setTabBarVisible(!pad);
    infoTimer_ = new platform::Timer(this);
    infoTimer_->setInterval(kInfoCalloutDelayMs);
    (void)model();
}

CMeetingView::~CMeetingView() {
    for (const QMetaObject::Connection& c : connections_)
        QObject::disconnect(c);
    EventBus::getInstance().unsubscribeAll(this);
}

GestureContainer* CMeetingView::group() const {
    return group_;
}

void CMeetingView::setGroup(GestureContainer* item) {
    if (item == group_) return;
    if (group_) disconnect(group_, &GestureContainer::followPanned, this, nullptr);
    group_ = item;
    // a pan made by following moves the picture under the pointer: the pointer goes along
    if (group_)
        connect(group_, &GestureContainer::followPanned, this, [this] {
            if (hasPointer_) placePointerAt(pointerX_, pointerY_);
        });
    emit controlsChanged();
}

#define PARLIVO_CONTROL_SETTER(Name, member)                                                                 \
    void CMeetingView::set##Name(QQuickItem* item) {                                                         \
        if (item == member) return;                                                                          \
        member = item;                                                                                       \
        emit controlsChanged();                                                                              \
    }
PARLIVO_CONTROL_SETTER(Uic, uic_)
PARLIVO_CONTROL_SETTER(ImgCursor, imgCursor_)
PARLIVO_CONTROL_SETTER(Busyndicator, busyndicator_)
PARLIVO_CONTROL_SETTER(ListenButton, listenButton_)
PARLIVO_CONTROL_SETTER(InfoActionButton, infoActionButton_)
PARLIVO_CONTROL_SETTER(ContactsActionButton, contactsActionButton_)
PARLIVO_CONTROL_SETTER(ChatActionButton, chatActionButton_)
#undef PARLIVO_CONTROL_SETTER

double CMeetingView::pointerRaise() const {
    return Main::getInstance()->isiPad() ? kIpadPointerRaise : 0;
}

double CMeetingView::listenButtonMargin() const {
    return Main::getInstance()->convertToApplicationDPI(kListenButtonMargin);
}

void CMeetingView::setChatBadgeText(const QString& text) {
    if (text == chatBadgeText_) return;
    chatBadgeText_ = text;
    emit chatBadgeTextChanged();
}

MainViewPresentationModel* CMeetingView::model() const {
    // Taken from the locator, and taken again when the locator has replaced it (a new meeting after
    // leaving one): a screen that outlives its meeting must not keep serving a destroyed model.
    StreamViewerModelLocator* locator = StreamViewerModelLocator::existingInstance();
    MainViewPresentationModel* current =
        locator ? StreamViewerModelLocator::getMainViewPresentationModel() : nullptr;
    if (current != pm_) pm_ = current;
    return pm_;
}

media::VideoSurface* CMeetingView::videoSurface() const {
    return surface_;
}

bool CMeetingView::infoTimerRunning() const {
    return infoTimer_->isActive();
}

void CMeetingView::setListenLabel(const QString& label) {
    if (label == listenLabel_) return;
    listenLabel_ = label;
    emit listenLabelChanged();
}

QObject* CMeetingView::calloutOf(QQuickItem* button) {
    return button ? button->property("callout").value<QObject*>() : nullptr;
}

bool CMeetingView::calloutOpen(QQuickItem* button) {
    QObject* callout = calloutOf(button);
    return callout && callout->property("visible").toBool();
}

// ---- life on the display ----

void CMeetingView::onAddEventHandler() {
    BaseView::onAddEventHandler();
    if (Main::getInstance()->isiPad()) {
        connections_ << connect(infoTimer_, &platform::Timer::timeout, this, &CMeetingView::onInfoTimerTick);
        infoTimer_->start();
    }
    // the layout is complete and the screen is in place: the one-time set-up
    if (!setUp_) setUp();
}

void CMeetingView::onInfoTimerTick() {
    infoTimer_->stop();
    disconnect(infoTimer_, nullptr, this, nullptr);
    if (QObject* callout = calloutOf(infoActionButton_)) QMetaObject::invokeMethod(callout, "open");
}

void CMeetingView::setUp() {
    setUp_ = true;
    // 1. the callout buttons follow the meeting's settings
    if (contactsActionButton_)
        contactsActionButton_->setEnabled(
            ParametersManager::getBoolean(ParameterEnum::participantListVisible));
    if (chatActionButton_)
        chatActionButton_->setEnabled(ParametersManager::getBoolean(ParameterEnum::chatEnabled));

    // 2, 3. presses, bus events, orientation
    if (chatActionButton_)
        connections_ << connect(chatActionButton_, SIGNAL(clicked()), this, SLOT(chatButtonPressedSlot()));
    if (listenButton_)
        connections_ << connect(listenButton_, SIGNAL(clicked()), this, SLOT(listenButtonPressedSlot()));
    connections_ << connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::orientationChanged,
                            this, [this] { onOrientationChange(); });

    EventBus& bus = dispatcher();
    bus.subscribe(ConnectionEvent::NET_CONNECTION_ESTABLISHED, this,
                  [this](AbstractCorvaniEvent&) { onConnectionEstablished(); });
    bus.subscribe(StartDesktopNetStreamVideoEvent::EVENT, this, [this](AbstractCorvaniEvent&) {
        if (MainViewPresentationModel* pm = model()) pm->startDesktopNetStreamVideo();
    });
    bus.subscribe(ConnectionEvent::NETSTREAM_PLAY_PUBLISH_NOTIFY, this, [this](AbstractCorvaniEvent&) {
        MainViewPresentationModel* pm = model();
        if (!pm) return;
        // the playing state also shows the container (the model has no separate setter for it)
        pm->startDesktopNetStreamVideo();
        pm->setMouseCursorVisibility(true);
    });
    for (const QString& type :
         {ConnectionEvent::NETSTREAM_PLAY_UNPUBLISH_NOTIFY, ConnectionEvent::UNPUBLISH_DESKTOP_STREAM_EVENT})
        bus.subscribe(type, this, [this](AbstractCorvaniEvent&) {
            MainViewPresentationModel* pm = model();
            if (!pm) return;
            pm->stopDesktopNetStreamVideo();
            pm->setMouseCursorVisibility(false);
            emit sharedScreenDescriptionChanged();
        });
    bus.subscribe(SetVideoDimensionsFromServerEvent::EVENT, this, [this](AbstractCorvaniEvent&) {
        if (busyndicator_) busyndicator_->setVisible(false);
        emit sharedScreenDescriptionChanged();
    });
    bus.subscribeAs<SetMousePositionServerEvent>(SetMousePositionServerEvent::EVENT, this,
                                                 [this](SetMousePositionServerEvent& e) { placePointer(e); });
    bus.subscribe(ViewEvent::STATE_CHANGE, this, [this](AbstractCorvaniEvent&) { updateVisibleState(); });
    bus.subscribe(ChatEvent::RECEIVE_CHAT_MESSAGE, this,
                  [this](AbstractCorvaniEvent&) { countChatMessage(); });

    // 5. the listen button (the layout keeps it in the top right corner)
    showListenButton();
    // 6. pointer hidden, container as the model says
    if (imgCursor_) imgCursor_->setVisible(false);
    MainViewPresentationModel* pm = model();
    if (group_) group_->setVisible(pm && pm->isDesktopVideoContainerVisible());
    // 7.
    connected();
}

void CMeetingView::onRemoveEventHandler() {
    BaseView::onRemoveEventHandler();
    removed_ = true;
    dispatcher().unsubscribeAll(this);
    for (const QMetaObject::Connection& c : connections_)
        QObject::disconnect(c);
    connections_.clear();
    infoTimer_->stop();
    // a callout still open would outlive the screen's children
    for (QQuickItem* button :
         {infoActionButton_.data(), contactsActionButton_.data(), chatActionButton_.data()})
        if (QObject* callout = calloutOf(button)) QMetaObject::invokeMethod(callout, "close");
    if (group_) group_->destroy();
    const QList<QQuickItem*> children = childItems();
    for (QQuickItem* child : children)
        child->setParentItem(nullptr);
}

void CMeetingView::netConnectionFound() {
    BaseView::netConnectionFound();
    MainViewPresentationModel* pm = model();
    if (pm && pm->connected()) connectionSuccessStep();
}

void CMeetingView::connected() {
    MainViewPresentationModel* pm = model();
    if (pm && pm->connected()) connectionSuccessStep();
}

void CMeetingView::onConnectionEstablished() {
    connected();
}

// ---- connection success ----

void CMeetingView::connectionSuccessStep() {
    MainViewPresentationModel* pm = model();
    if (!pm) return;
    if (!pm->isHostMode()) {
        pm->closeDesktopStream();
        if (pm->connected()) makeVideoSurface(pm);
        if (pm->isDesktopNetStreamVideoPlaying() && busyndicator_) busyndicator_->setVisible(true);
    }
    const bool showListen = ParametersManager::getBoolean(ParameterEnum::showAudioListenButton);
    const QVariant stored =
        SharedObjectManager::getMeetingStateSO().value(SharedObjectManager::IS_LISTENING_ON_CONFERENCE);
    if (pressListenAtConnection(stored, showListen, isListening())) listenButtonPressed();
    pm->clientReady();
    emit connectionStepDone();
}

void CMeetingView::makeVideoSurface(MainViewPresentationModel* pm) {
    pm->createDesktopVideoStream();
    rtmp::MediaStream* stream = pm->desktopNetStream();
    if (!stream) return;
    if (surface_) {
        surface_->setParentItem(nullptr);
        surface_->deleteLater();
    }
    auto* surface = new media::VideoSurface();
    surface->setParent(this);
    surface->setObjectName(QStringLiteral("desktopVideo"));
    surface->setSmoothing(true);
    // the zoom container gives the picture its own size and keeps it there
    // the model decodes its stream; the surface shows the latest picture while both exist
    surface->setSource(pm->desktopVideoSource());
    surface_ = surface;
    if (group_) group_->setVideo(surface);
    if (uic_)
        surface->setParentItem(uic_);
    else if (group_)
        surface->setParentItem(group_);
    stream->play(pm->desktopStreamPath());
}

// ---- listen button ----

void CMeetingView::listenButtonPressedSlot() {
    listenButtonPressed();
}
void CMeetingView::chatButtonPressedSlot() {
    chatButtonPressed();
}

void CMeetingView::listenButtonPressed() {
    MainViewPresentationModel* pm = model();
    QVariantMap& record = SharedObjectManager::getMeetingStateSO();
    if (!isListening()) {
        setListenLabel(AUDIO_ON);
        record.insert(SharedObjectManager::IS_LISTENING_ON_CONFERENCE, true);
        if (!SharedObjectManager::flushSO())
            SimpleLogger::log(QStringLiteral("the listening choice could not be stored"));
        if (pm && !pm->audioNetStream()) pm->createAudioStream();
    } else {
        if (pm) pm->closeAudioStream();
        setListenLabel(AUDIO_OFF);
        record.insert(SharedObjectManager::IS_LISTENING_ON_CONFERENCE, false);
        if (!SharedObjectManager::flushSO())
            SimpleLogger::log(QStringLiteral("the listening choice could not be stored"));
    }
}

void CMeetingView::showListenButton() {
    if (!listenButton_) return;
    listenButton_->setVisible(isListenButtonShown(
        ParametersManager::getBoolean(ParameterEnum::showAudioListenButton), Main::getInstance()->isiPad()));
}

// ---- events ----

void CMeetingView::chatButtonPressed() {
    setChatBadgeText(QStringLiteral(""));
}

void CMeetingView::updateVisibleState() {
    showListenButton();
    MainViewPresentationModel* pm = model();
    if (group_) group_->setVisible(pm && pm->isDesktopVideoContainerVisible());
    if (imgCursor_) imgCursor_->setVisible(pm && pm->isVideoContainerBoxVisible());
}

void CMeetingView::placePointer(const SetMousePositionServerEvent& event) {
    MainViewPresentationModel* pm = model();
    if (!pm || !pm->isDesktopNetStreamVideoPlaying()) return;
    // a record without usable numbers would put the pointer nowhere
    if (!std::isfinite(event.getX()) || !std::isfinite(event.getY())) {
        SimpleLogger::log(QStringLiteral("pointer record without a position ignored"));
        return;
    }
    pm->setMouseCursorVisibility(true);
    hasPointer_ = true;
    pointerX_ = event.getX();
    pointerY_ = event.getY();
    emit sharedScreenDescriptionChanged();
    placePointerAt(pointerX_, pointerY_);
    if (group_) {
        const QSizeF video = surface_ ? surface_->size() : group_->size();
        group_->pointerMovedTo(video.width() * clampThousandths(pointerX_) / 1000.0,
                               video.height() * clampThousandths(pointerY_) / 1000.0);
    }
}

void CMeetingView::placePointerAt(double x, double y) {
    if (!group_) return;
    const QSizeF video = surface_ ? surface_->size() : group_->size();
    QTransform toScreen = group_->matrix();
    if (QQuickItem* area = group_->parentItem()) {
        const QPointF offset = area->mapToItem(this, QPointF(0, 0));
        toScreen *= QTransform::fromTranslate(offset.x(), offset.y());
    }
    setPointerPosition(pointerPosition(x, y, video, toScreen, pointerRaise()));
}

void CMeetingView::setPointerPosition(const QPointF& at) {
    if (at == pointerPosition_) return;
    pointerPosition_ = at;
    emit pointerPositionChanged();
}

QString CMeetingView::describeSharedScreen(const QSizeF& share, const std::optional<QPointF>& pointer) {
    const int w = qRound(share.width());
    const int h = qRound(share.height());
    if (!pointer) return tr("Shared screen, %1 by %2").arg(w).arg(h);
    return tr("Shared screen, %1 by %2, pointer at %3, %4")
        .arg(w)
        .arg(h)
        .arg(qRound(share.width() * clampThousandths(pointer->x()) / 1000))
        .arg(qRound(share.height() * clampThousandths(pointer->y()) / 1000));
}

QString CMeetingView::sharedScreenDescription() const {
    MainViewPresentationModel* pm = model();
    if (!pm) return describeSharedScreen(group_ ? group_->size() : QSizeF(), std::nullopt);
    const QSizeF share(pm->videoWidthFromServer(), pm->videoHeightFromServer());
    return describeSharedScreen(share, hasPointer_ ? std::optional<QPointF>(QPointF(pointerX_, pointerY_))
                                                   : std::nullopt);
}

void CMeetingView::countChatMessage() {
    if (!chatActionButton_) return;
    if (!countsChatBadge(chatActionButton_->isEnabled(), calloutOpen(chatActionButton_))) return;
    setChatBadgeText(ParlivoMobile::nextBadgeText(chatBadgeText_));
}

void CMeetingView::onOrientationChange() {
    Main::getInstance()->gestureMatrix.reset();
    // the listen button follows the turned corner through the layout's binding
    if (group_) group_->resizeVideoToFitInDevice();
}
