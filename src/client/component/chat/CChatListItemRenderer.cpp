#include "component/chat/CChatListItemRenderer.h"

#include "Main.h"
#include "model/domain/MeetingMode.h"
#include "platform/DeviceInfo.h"
#include "skins/TextStyles.h"

bool CChatListItemRenderer::isHostEntry(const QString& clientMeetingMode) {
    return clientMeetingMode == MeetingMode::HOST;
}

QString CChatListItemRenderer::rowText(const QString& clientMeetingMode, const QString& participantName,
                                       const QString& content) {
    if (isHostEntry(clientMeetingMode)) return tr("Host: %1").arg(content);
    return participantName.trimmed() + QStringLiteral(": ") + content;
}

QString CChatListItemRenderer::bubblePicture(bool host, int applicationDpi) {
    const QString base = host ? QStringLiteral("qrc:/assets/mobile/chat/bubble-host")
                              : QStringLiteral("qrc:/assets/mobile/chat/bubble-participant");
    return base + (applicationDpi >= 240 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
}

CChatListItemRenderer::CChatListItemRenderer(QQuickItem* parent) : QQuickItem(parent) {
    connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::profileChanged, this, [this] {
        emit displayChanged();
        emit styleChanged();
    });
}

void CChatListItemRenderer::setMessage(ChatMessage* message) {
    if (message == message_) return;
    for (const QMetaObject::Connection& c : messageConnections_)
        QObject::disconnect(c);
    messageConnections_.clear();
    message_ = message;
    if (message) {
        messageConnections_ << connect(message, &ChatMessage::participantNameChanged, this,
                                       &CChatListItemRenderer::refresh);
        messageConnections_ << connect(message, &ChatMessage::contentChanged, this,
                                       &CChatListItemRenderer::refresh);
        messageConnections_ << connect(message, &QObject::destroyed, this, &CChatListItemRenderer::refresh);
    }
    emit messageChanged();
    refresh();
}

void CChatListItemRenderer::refresh() {
    if (message_) {
        host_ = isHostEntry(message_->clientMeetingMode());
        text_ = rowText(message_->clientMeetingMode(), message_->participantName(), message_->content());
    } else {
        host_ = false;
        text_.clear();
    }
    emit displayChanged();
}

QString CChatListItemRenderer::bubbleSource() const {
    return bubblePicture(host_, platform::DeviceInfo::instance().applicationDpi());
}

QFont CChatListItemRenderer::textFont() const {
    if (TextStyles::has(STYLE_NAME)) return TextStyles::instance()->font(STYLE_NAME);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(qMax(1, qRound(Main::getInstance()->convertToApplicationDPI(26))));
    return font;
}

QColor CChatListItemRenderer::textColor() const {
    return TextStyles::has(STYLE_NAME) ? TextStyles::instance()->color(STYLE_NAME) : QColor(Qt::black);
}
