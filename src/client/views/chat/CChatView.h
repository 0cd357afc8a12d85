#pragma once
// The chat screen's behaviour: shows the current meeting's chat list (the chat model's chatList) with
// the newest entry kept in view, and posts what is typed in the one-line field when its return key is
// pressed, if the text is worth posting (not empty, at most Size::MAX_CHARACTERS UTF-16 units; no
// trimming). The field is cleared in every case. While the user is blocked the model refuses the text
// and the blocking notice already in the list says why.
//
// On a tablet the screen sits in the meeting screen's chat callout: 320 wide (the screen base) and 600
// high in portrait, 300 in landscape. The tab bar hides while the soft keyboard is open.

#include "views/BaseView.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>

class ChatViewPresentationModel;

class CChatView : public BaseView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* chatList READ chatList WRITE setChatList NOTIFY controlsChanged)
    // The chat model's messages while the screen is added (none otherwise); the layout's list shows them.
    Q_PROPERTY(QObject* chatMessages READ chatMessages NOTIFY chatMessagesChanged)
    Q_PROPERTY(QQuickItem* chatInput READ chatInput WRITE setChatInput NOTIFY controlsChanged)
    Q_PROPERTY(QQuickItem* chatInputBg READ chatInputBg WRITE setChatInputBg NOTIFY controlsChanged)
    Q_PROPERTY(QQuickItem* vGroup READ vGroup WRITE setVGroup NOTIFY controlsChanged)
    // The field's keyboard, set when the screen is shown: return labelled "go" (Android), or the soft
    // keyboard asked for when the field takes the focus (other devices).
    Q_PROPERTY(bool returnKeyGo READ returnKeyGo NOTIFY keyboardSettingsChanged)
    Q_PROPERTY(bool requestSoftKeyboardOnFocus READ requestSoftKeyboardOnFocus NOTIFY keyboardSettingsChanged)
public:
    static constexpr double kIpadPortraitHeight = 600;
    static constexpr double kIpadLandscapeHeight = 300;

    // ---- decisions ----
    // Worth posting: not empty and at most Size::MAX_CHARACTERS 16-bit units long.
    static bool inspectChatText(const QString& text);
    // The root area's height on a tablet.
    static double ipadRootHeight(bool portrait);

    explicit CChatView(QQuickItem* parent = nullptr);
    ~CChatView() override;

    QQuickItem* chatList() const { return chatList_; }
    QObject* chatMessages() const;
    void setChatList(QQuickItem* item);
    QQuickItem* chatInput() const { return chatInput_; }
    void setChatInput(QQuickItem* item);
    QQuickItem* chatInputBg() const { return chatInputBg_; }
    void setChatInputBg(QQuickItem* item);
    QQuickItem* vGroup() const { return vGroup_; }
    void setVGroup(QQuickItem* item);
    bool returnKeyGo() const { return returnKeyGo_; }
    bool requestSoftKeyboardOnFocus() const { return requestKeyboard_; }

    // The chat model the screen serves (taken from the locator each time the screen is shown).
    ChatViewPresentationModel* model() const;

    // Recomputes the screen's size; called on every orientation change while the screen is shown.
    void onStageOrientationChange();

signals:
    void chatMessagesChanged();
    void controlsChanged();
    void keyboardSettingsChanged();
    // The field's text was handed to the model (true) or dropped (false); the field is empty now.
    void chatInputHandled(bool posted);

protected:
    void onAddEventHandler() override;
    void onRemoveEventHandler() override;

    void chatInputEnterHandler();
    void listUpdateComplete();
    void view1_softKeyboardActivateHandler();
    void view1_softKeyboardDeactivateHandler();

private slots:
    void chatInputAccepted();
    void listChanged();

private:
    void sizeForDevice();
    void showModelList();
    bool showsMessages_ = false;

    QPointer<QQuickItem> chatList_;
    QPointer<QQuickItem> chatInput_;
    QPointer<QQuickItem> chatInputBg_;
    QPointer<QQuickItem> vGroup_;
    QPointer<ChatViewPresentationModel> _pm;
    bool returnKeyGo_ = false;
    bool requestKeyboard_ = false;
    bool scrollQueued_ = false;
    QList<QMetaObject::Connection> connections_;
};
