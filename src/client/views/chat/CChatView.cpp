#include "views/chat/CChatView.h"

#include "Main.h"
#include "component/navigator/SoftKeyboard.h"
#include "component/text/CCustomTextInput.h"
#include "control/EventBus.h"
#include "control/event/ChatEvent.h"
#include "enum/Size.h"
#include "model/StreamViewerModelLocator.h"
#include "model/presentation/ChatViewPresentationModel.h"
#include "platform/DeviceInfo.h"
#include "rtmp/client/MediaConnection.h"
#include "utilities/logging/SimpleLogger.h"

bool CChatView::inspectChatText(const QString& text) {
    // QString::size() counts UTF-16 units, as the limit does
    return !text.isEmpty() && text.size() <= Size::MAX_CHARACTERS;
}

double CChatView::ipadRootHeight(bool portrait) {
    return portrait ? kIpadPortraitHeight : kIpadLandscapeHeight;
}

CChatView::CChatView(QQuickItem* parent) : BaseView(parent) {}

ChatViewPresentationModel* CChatView::model() const {
    return _pm;
}

CChatView::~CChatView() {
    for (const QMetaObject::Connection& c : connections_)
        QObject::disconnect(c);
    EventBus::getInstance().unsubscribeAll(this);
}

#define PARLIVO_CONTROL_SETTER(Name, member)                                                                 \
    void CChatView::set##Name(QQuickItem* item) {                                                            \
        if (item == member) return;                                                                          \
        member = item;                                                                                       \
        emit controlsChanged();                                                                              \
    }
PARLIVO_CONTROL_SETTER(ChatList, chatList_)
PARLIVO_CONTROL_SETTER(ChatInput, chatInput_)
PARLIVO_CONTROL_SETTER(ChatInputBg, chatInputBg_)
PARLIVO_CONTROL_SETTER(VGroup, vGroup_)
#undef PARLIVO_CONTROL_SETTER

// ---- showing ----

void CChatView::onAddEventHandler() {
    BaseView::onAddEventHandler();
    sizeForDevice();

    connections_ << connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::orientationChanged,
                            this, [this] { onStageOrientationChange(); });
    SoftKeyboard* keyboard = SoftKeyboard::instance();
    connections_ << connect(keyboard, &SoftKeyboard::activated, this,
                            [this] { view1_softKeyboardActivateHandler(); });
    connections_ << connect(keyboard, &SoftKeyboard::deactivated, this,
                            [this] { view1_softKeyboardDeactivateHandler(); });
    if (chatInput_) connections_ << connect(chatInput_, SIGNAL(accepted()), this, SLOT(chatInputAccepted()));
    dispatcher().subscribe(ChatEvent::CHAT_LIST_CHANGE, this,
                           [this](AbstractCorvaniEvent&) { showModelList(); });
    if (chatList_) {
        // the list has finished an update: entries added or removed, or a new size
        connections_ << connect(chatList_, SIGNAL(countChanged()), this, SLOT(listChanged()));
        connections_ << connect(chatList_, SIGNAL(contentHeightChanged()), this, SLOT(listChanged()));
        connections_ << connect(chatList_, &QQuickItem::heightChanged, this, &CChatView::listChanged);
    }

    const bool android = Main::getInstance()->isAndroid();
    returnKeyGo_ = android;
    requestKeyboard_ = !android;
    emit keyboardSettingsChanged();

    // the current meeting's model (never making one): after a new join this is the new meeting's chat
    StreamViewerModelLocator* locator = StreamViewerModelLocator::existingInstance();
    _pm = locator ? StreamViewerModelLocator::getChatViewPresentationModel() : nullptr;
    showModelList();
}

void CChatView::onRemoveEventHandler() {
    BaseView::onRemoveEventHandler();
    for (const QMetaObject::Connection& c : connections_)
        QObject::disconnect(c);
    connections_.clear();
    dispatcher().unsubscribe(ChatEvent::CHAT_LIST_CHANGE, this);
    showsMessages_ = false;
    emit chatMessagesChanged();
    // the keyboard's closing is no longer heard: leave the tab bar as the screen found it
    setTabBarVisible(true);
}

void CChatView::showModelList() {
    if (!chatList_) return;
    showsMessages_ = true;
    emit chatMessagesChanged();
    listChanged();
}

QObject* CChatView::chatMessages() const {
    return showsMessages_ && _pm ? _pm->chatList() : nullptr;
}

// ---- posting ----

void CChatView::chatInputAccepted() {
    chatInputEnterHandler();
}

void CChatView::chatInputEnterHandler() {
    if (!chatInput_) return;
    const QString text = CCustomTextInput::textOf(chatInput_);
    const bool worth = inspectChatText(text);
    if (worth && _pm) _pm->sendChatMessage(text);
    if (CCustomTextInput* input = CCustomTextInput::of(chatInput_)) input->setText(QString());
    emit chatInputHandled(worth && _pm);
}

// ---- keeping the newest entry in view ----

void CChatView::listChanged() {
    // after the list has laid itself out, not in the middle of it
    if (scrollQueued_) return;
    scrollQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { listUpdateComplete(); }, Qt::QueuedConnection);
}

void CChatView::listUpdateComplete() {
    scrollQueued_ = false;
    if (!chatList_ || !isAdded()) return;
    QMetaObject::invokeMethod(chatList_, "positionViewAtEnd");
}

// ---- sizing ----

void CChatView::sizeForDevice() {
    if (!inCallout()) return;
    setCalloutSize(QSizeF(calloutSize().width(), ipadRootHeight(Main::getInstance()->isPortraitView())));
}

void CChatView::onStageOrientationChange() {
    sizeForDevice();
}

void CChatView::view1_softKeyboardActivateHandler() {
    setTabBarVisible(false);
    sizeForDevice();
}

void CChatView::view1_softKeyboardDeactivateHandler() {
    setTabBarVisible(true);
    sizeForDevice();
}
