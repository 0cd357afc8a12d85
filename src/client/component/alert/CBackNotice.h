#pragma once
// The short notice after a rejoin: how long the attendee was away and how many chat lines arrived
// meanwhile ("Back after 12 s: 3 new messages"). It shows on the connection's return
// (ConnectionEvent.NET_CONNECTION_FOUND after a NET_CONNECTION_LOST), goes on a tap or after
// DISPLAY_MS, and is never shown while a loss lasts: that place belongs to the disconnection notice.
//
// New lines are those whose chat ID was not seen before the loss, whether they come one by one or in
// the history the chat asks for after the rejoin (which repeats the lines already shown); the count
// goes on while the notice is up, since the history arrives after the return.

#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace platform {
class Timer;
}

class CBackNotice : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
public:
    static constexpr int DISPLAY_MS = 5000;
    // the chat IDs remembered to tell new lines from repeated ones; the server decides how many
    // lines there are, so the memory of them is bounded (lines past it count as new)
    static constexpr int MAX_TRACKED_IDS = 20000;

    explicit CBackNotice(QQuickItem* parent = nullptr);
    ~CBackNotice() override;

    bool isShown() const { return shown_; }
    QString text() const { return text_; }
    bool isLost() const { return lost_; }
    int newMessages() const { return newMessages_; }

    // "Back after 12 s: 3 new messages"; without chat only the time.
    static QString textFor(qint64 awayMs, int newMessages, bool withChat);

    // the tap
    Q_INVOKABLE void dismiss();

signals:
    void shownChanged();
    void textChanged();

private:
    void lost();
    void found();
    void chatLine(const QVariant& chatObject, bool fromHistory);
    void setShown(bool shown);
    void updateText();

    platform::Timer* timer_;
    bool lost_ = false;
    bool shown_ = false;
    // counting from the loss until the notice goes
    bool counting_ = false;
    qint64 lostAtMs_ = 0;
    qint64 awayMs_ = 0;
    int newMessages_ = 0;
    QSet<QString> seenChatIds_;
    QString text_;
};
