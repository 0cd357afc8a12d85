#include "ParlivoMobile.h"

#include "ApplicationLife.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "component/navigator/ViewNavigator.h"
#include "control/EventBus.h"
#include "control/event/ChatEvent.h"
#include "model/StreamViewerModelLocator.h"
#include "skins/MultiDensityBitmapSource.h"
#include "utilities/ParametersManager.h"
#include "utilities/logging/SimpleLogger.h"

namespace {
QPointer<ParlivoMobile> g_application;
} // namespace

ParlivoMobile::ParlivoMobile(QQuickItem* parent) : QQuickItem(parent) {}

ParlivoMobile::~ParlivoMobile() {
    EventBus::getInstance().unsubscribeAll(this);
    if (tabbedNavigator_) tabbedNavigator_->unsubscribeIndexChange(this);
}

ParlivoMobile* ParlivoMobile::topLevelApplication() {
    return g_application;
}

TabbedViewNavigator* ParlivoMobile::tabbedNavigator() const {
    return tabbedNavigator_;
}

void ParlivoMobile::setTabbedNavigator(TabbedViewNavigator* navigator) {
    if (navigator == tabbedNavigator_) return;
    if (tabbedNavigator_) tabbedNavigator_->setReportsStage(false);
    tabbedNavigator_ = navigator;
    // the application's navigator tells the screens how large the active screen is
    if (navigator) navigator->setReportsStage(true);
    emit tabbedNavigatorChanged();
}

ViewNavigator* ParlivoMobile::homeView() const {
    return tabbedNavigator_ ? tabbedNavigator_->navigatorAt(HOME_TAB) : nullptr;
}
ViewNavigator* ParlivoMobile::meetingView() const {
    return tabbedNavigator_ ? tabbedNavigator_->navigatorAt(MEETING_TAB) : nullptr;
}
ViewNavigator* ParlivoMobile::participantView() const {
    return tabbedNavigator_ ? tabbedNavigator_->navigatorAt(PARTICIPANT_TAB) : nullptr;
}
BadgeScreenStack* ParlivoMobile::chatView() const {
    return tabbedNavigator_ ? qobject_cast<BadgeScreenStack*>(tabbedNavigator_->navigatorAt(CHAT_TAB))
                            : nullptr;
}

void ParlivoMobile::componentComplete() {
    QQuickItem::componentComplete();
    g_application = this;
    // every tab starts with its up icon but the selected one (once the navigator knows its stacks)
    if (tabbedNavigator_) {
        applyIcons();
        connect(tabbedNavigator_, &TabbedViewNavigator::navigatorsChanged, this, &ParlivoMobile::applyIcons);
    }

    EventBus::getInstance().subscribe(ChatEvent::RECEIVE_CHAT_MESSAGE, this,
                                      [this](AbstractCorvaniEvent&) { onChatMessage(); });
    if (tabbedNavigator_)
        tabbedNavigator_->subscribeIndexChange(
            this, [this](int o, int n) { onIndexChange(o, n); }, 1);
    connect(&ApplicationLife::instance(), &ApplicationLife::exiting, this, &ParlivoMobile::onExiting);
    // the screen neither dims nor locks while the client runs; nothing sets it back
    ApplicationLife::instance().setSystemIdleMode(ApplicationLife::IdleMode::KeepAwake);
    subscribed_ = true;
}

void ParlivoMobile::applyIcons() {
    if (!tabbedNavigator_) return;
    for (int i = 0; i < TAB_COUNT; ++i)
        if (ViewNavigator* nav = tabbedNavigator_->navigatorAt(i))
            nav->setIcon(iconFor(i, i == tabbedNavigator_->selectedIndex()));
}

MultiDensityBitmapSource* ParlivoMobile::icon(int index, bool selected) const {
    switch (index) {
    case HOME_TAB:
        return selected ? infoIconSelected_ : infoIconUp_;
    case MEETING_TAB:
        return selected ? meetingIconSelected_ : meetingIconUp_;
    case PARTICIPANT_TAB:
        return selected ? participantIconSelected_ : participantIconUp_;
    case CHAT_TAB:
        return selected ? chatIconSelected_ : chatIconUp_;
    default:
        return nullptr;
    }
}

QString ParlivoMobile::iconFor(int index, bool selected) const {
    MultiDensityBitmapSource* s = icon(index, selected);
    return s ? s->source() : QString();
}

QString ParlivoMobile::nextBadgeText(const QString& current) {
    bool digits = !current.isEmpty();
    for (const QChar c : current)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) digits = false;
    if (!digits) return QStringLiteral("1");
    // decimal increment on the text itself, so no count is too large
    QString n = current;
    while (n.size() > 1 && n.front() == QLatin1Char('0'))
        n.remove(0, 1);
    qsizetype i = n.size() - 1;
    while (i >= 0) {
        if (n[i] == QLatin1Char('9')) {
            n[i] = QLatin1Char('0');
            --i;
        } else {
            n[i] = QChar(n[i].unicode() + 1);
            return n;
        }
    }
    return QStringLiteral("1") + n;
}

bool ParlivoMobile::countsUnread(bool chatEnabled, int selectedIndex) {
    return chatEnabled && selectedIndex != CHAT_TAB;
}

void ParlivoMobile::onChatMessage() {
    if (!tabbedNavigator_) return;
    if (!countsUnread(ParametersManager::getBoolean(ParameterEnum::chatEnabled),
                      tabbedNavigator_->selectedIndex()))
        return;
    if (BadgeScreenStack* chat = chatView()) chat->setBadgeText(nextBadgeText(chat->badgeText()));
}

void ParlivoMobile::onIndexChange(int oldIndex, int newIndex) {
    for (const auto& [index, selected] : {std::pair{oldIndex, false}, std::pair{newIndex, true}}) {
        if (index < 0 || index >= TAB_COUNT || !tabbedNavigator_) continue;
        if (ViewNavigator* nav = tabbedNavigator_->navigatorAt(index)) nav->setIcon(iconFor(index, selected));
        if (index == CHAT_TAB)
            if (BadgeScreenStack* chat = chatView()) chat->setBadgeText(QStringLiteral(""));
    }
}

void ParlivoMobile::onExiting() {
    if (!subscribed_) return;
    subscribed_ = false;
    EventBus::getInstance().unsubscribe(ChatEvent::RECEIVE_CHAT_MESSAGE, this);
    if (tabbedNavigator_) tabbedNavigator_->unsubscribeIndexChange(this);
    disconnect(&ApplicationLife::instance(), &ApplicationLife::exiting, this, &ParlivoMobile::onExiting);
    if (StreamViewerModelLocator::existingInstance()) {
        SimpleLogger::log(QStringLiteral("exiting: closing the meeting"));
        StreamViewerModelLocator::destroy();
    }
    ApplicationLife::instance().exit(0);
}
