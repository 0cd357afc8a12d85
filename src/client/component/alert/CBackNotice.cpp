#include "component/alert/CBackNotice.h"

#include "control/EventBus.h"
#include "control/event/ChatEvent.h"
#include "control/event/ConnectionEvent.h"
#include "enum/ParameterEnum.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "utilities/ParametersManager.h"

CBackNotice::CBackNotice(QQuickItem* parent) : QQuickItem(parent), timer_(new platform::Timer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &platform::Timer::timeout, this, &CBackNotice::dismiss);
    EventBus& bus = EventBus::getInstance();
    bus.subscribe(ConnectionEvent::NET_CONNECTION_LOST, this, [this](AbstractCorvaniEvent&) { lost(); });
    bus.subscribe(ConnectionEvent::NET_CONNECTION_FOUND, this, [this](AbstractCorvaniEvent&) { found(); });
    bus.subscribeAs<ChatEvent>(ChatEvent::RECEIVE_CHAT_MESSAGE, this,
                               [this](ChatEvent& e) { chatLine(e.chatObj, false); });
    bus.subscribeAs<ChatEvent>(ChatEvent::RECEIVE_CHAT_HISTORY, this, [this](ChatEvent& e) {
        if (e.chatObj.metaType().id() != QMetaType::QVariantList) return;
        for (const QVariant& line : e.chatObj.toList())
            chatLine(line, true);
    });
    setVisible(false);
}

CBackNotice::~CBackNotice() {
    EventBus::getInstance().unsubscribeAll(this);
}

QString CBackNotice::textFor(qint64 awayMs, int newMessages, bool withChat) {
    const qint64 seconds = qMax<qint64>(1, (awayMs + 500) / 1000);
    const QString away =
        seconds < 60 ? tr("%1 s").arg(seconds) : tr("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    // whole sentences, so that a language may order them its own way; singular and plural apart, as
    // English and German both have only those two
    if (!withChat) return tr("Back after %1").arg(away);
    if (newMessages == 0) return tr("Back after %1: no new messages").arg(away);
    if (newMessages == 1) return tr("Back after %1: 1 new message").arg(away);
    return tr("Back after %1: %2 new messages").arg(away).arg(newMessages);
}

void CBackNotice::lost() {
    // the meeting may report the loss again while it walks its lists; the first report is when it began
    if (lost_) return;
    lost_ = true;
    lostAtMs_ = platform::Clock::instance().monotonicMs();
    newMessages_ = 0;
    counting_ = true;
    timer_->stop();
    setShown(false);
}

void CBackNotice::found() {
    if (!lost_) return;
    lost_ = false;
    awayMs_ = platform::Clock::instance().monotonicMs() - lostAtMs_;
    updateText();
    setShown(true);
    timer_->start(DISPLAY_MS);
}

void CBackNotice::chatLine(const QVariant& chatObject, bool fromHistory) {
    if (chatObject.metaType().id() != QMetaType::QVariantMap) return;
    const QString chatId = chatObject.toMap().value(QStringLiteral("chatId")).toString();
    // a line without an ID cannot be told from one shown before; only a line sent one by one counts then
    if (chatId.isEmpty() && fromHistory) return;
    const bool known = !chatId.isEmpty() && seenChatIds_.contains(chatId);
    if (!chatId.isEmpty() && !known && seenChatIds_.size() < MAX_TRACKED_IDS) seenChatIds_.insert(chatId);
    if (!counting_ || known) return;
    ++newMessages_;
    if (shown_) updateText();
}

void CBackNotice::dismiss() {
    timer_->stop();
    counting_ = lost_;
    setShown(false);
}

void CBackNotice::setShown(bool shown) {
    setVisible(shown);
    if (shown == shown_) return;
    shown_ = shown;
    emit shownChanged();
}

void CBackNotice::updateText() {
    const QString text =
        textFor(awayMs_, newMessages_, ParametersManager::getBoolean(ParameterEnum::chatEnabled));
    if (text == text_) return;
    text_ = text;
    emit textChanged();
}
