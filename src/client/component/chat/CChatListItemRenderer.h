#pragma once
// One row of the chat list: a bubble picture and the message text, read-only, on as many lines as it
// needs. A host's entry shows "Host: " and the text on the host bubble; any other entry (participants,
// presenters, the blocking notices, or no role at all) shows the sender's name without surrounding
// white space, ": " and the text on the bubble for everybody else. Text is plain: no links, no time.
//
// The entry is set through `message` (a QML item's `data` is its list of children); the row follows
// later changes of the entry's name and text.

#include "model/domain/ChatMessage.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QString>

class CChatListItemRenderer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatMessage* message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY displayChanged)
    Q_PROPERTY(bool hostBubble READ hostBubble NOTIFY displayChanged)
    Q_PROPERTY(QString bubbleSource READ bubbleSource NOTIFY displayChanged)
    Q_PROPERTY(QString styleName READ styleName CONSTANT)
    Q_PROPERTY(QFont textFont READ textFont NOTIFY styleChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY styleChanged)
public:
    static inline const QString STYLE_NAME = QStringLiteral("arialFontBlack26");

    // ---- decisions ----
    static bool isHostEntry(const QString& clientMeetingMode);
    static QString rowText(const QString& clientMeetingMode, const QString& participantName,
                           const QString& content);
    // The bubble picture: the 1x variant at 160 dpi, the 2x variant at 240 and 320 dpi.
    static QString bubblePicture(bool host, int applicationDpi);

    explicit CChatListItemRenderer(QQuickItem* parent = nullptr);

    ChatMessage* message() const { return message_; }
    void setMessage(ChatMessage* message);
    QString messageText() const { return text_; }
    bool hostBubble() const { return host_; }
    QString bubbleSource() const;
    QString styleName() const { return STYLE_NAME; }
    // The style sheet's entry for styleName; Arial 26 design units in black while the sheet has none.
    QFont textFont() const;
    QColor textColor() const;

signals:
    void messageChanged();
    void displayChanged();
    void styleChanged();

private:
    void refresh();

    QPointer<ChatMessage> message_;
    QList<QMetaObject::Connection> messageConnections_;
    QString text_;
    bool host_ = false;
};
