#pragma once
// The behaviour of the info screen: who hosts the meeting and what it is (the host's photo, name and
// title, the meeting's name, topic and ID, each with its fallback text), the switch that turns
// listening to the conference audio on and off (kept per meeting in the local settings store), the
// button to the meeting screen (not on a tablet) and the button that leaves the meeting after a
// confirmation: the model locator is reset and the first tab starts again from the login screen.

#include "views/BaseView.h"

#include <QPointer>
#include <QString>
#include <QVariant>

class CPopup;
class CProfileImage;
class MainViewPresentationModel;

class CInfoView : public BaseView {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("component/profile/CProfileImage.h")
    Q_MOC_INCLUDE("component/alert/CPopup.h")
    Q_PROPERTY(CProfileImage* profileImageLarge MEMBER profileImageLarge_ NOTIFY controlsChanged)
    Q_PROPERTY(QString hostNameText READ hostNameText NOTIFY textsChanged)
    Q_PROPERTY(QString hostTitleText READ hostTitleText NOTIFY textsChanged)
    Q_PROPERTY(QString meetingNameText READ meetingNameText NOTIFY textsChanged)
    Q_PROPERTY(QString meetingTopicText READ meetingTopicText NOTIFY textsChanged)
    Q_PROPERTY(QString meetingIdText READ meetingIdText NOTIFY textsChanged)
    Q_PROPERTY(double nameFieldWidth READ nameFieldWidth NOTIFY layoutChanged)
    Q_PROPERTY(double buttonWidth READ buttonWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool joinButtonVisible READ joinButtonVisible NOTIFY layoutChanged)
    Q_PROPERTY(bool switchChecked READ switchChecked NOTIFY switchStateChanged)
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY switchStateChanged)
    Q_PROPERTY(CPopup* leavePopup READ leavePopup NOTIFY leavePopupChanged)
public:
    static inline const QString HOST_NAME_NOT_FOUND = QStringLiteral(QT_TR_NOOP("Host name Not found"));
    static inline const QString HOST_TITLE_NOT_FOUND = QStringLiteral(QT_TR_NOOP(" Host title not found"));
    static inline const QString MEETING_NAME_NOT_FOUND = QStringLiteral(QT_TR_NOOP("Meeting name Not found"));
    static inline const QString DESCRIPTION_NOT_FOUND = QStringLiteral(QT_TR_NOOP("Description Not found"));
    static inline const QString MEETING_ID_NOT_FOUND = QStringLiteral(QT_TR_NOOP("Meeting ID Not found"));
    static constexpr double kNameWidthNarrow = 400; // units: portrait, or any tablet
    static constexpr double kNameWidthWide = 650;   // units: a phone in landscape
    static constexpr double kButtonWidth = 271;     // units

    // What the screen does with the listening switch when it is added.
    struct ListeningDecision {
        bool setOn = false;      // switch on
        bool disable = false;    // switch disabled
        bool startAudio = false; // act as if the user had switched it on
        bool operator==(const ListeningDecision&) const = default;
    };
    static ListeningDecision decideListening(const QVariant& storedChoice, bool showAudioListenButton,
                                             bool hasAudioStream);
    static double nameWidthUnits(bool portrait, bool tablet);

    explicit CInfoView(QQuickItem* parent = nullptr);
    ~CInfoView() override;

    QString hostNameText() const { return hostName_; }
    QString hostTitleText() const { return hostTitle_; }
    QString meetingNameText() const { return meetingName_; }
    QString meetingTopicText() const { return meetingTopic_; }
    QString meetingIdText() const { return meetingId_; }
    double nameFieldWidth() const { return nameFieldWidth_; }
    double buttonWidth() const;
    bool joinButtonVisible() const { return joinButtonVisible_; }
    bool switchChecked() const { return switchChecked_; }
    bool switchEnabled() const { return switchEnabled_; }
    CPopup* leavePopup() const { return leavePopup_; }

    // The layout's controls report here; nothing happens while the screen is not added.
    Q_INVOKABLE void switchToggled(bool on);
    Q_INVOKABLE void joinPressed();
    Q_INVOKABLE void leavePressed();
    // opens the shell's "Connection" panel
    Q_INVOKABLE void connectionPressed();

signals:
    void controlsChanged();
    void textsChanged();
    void layoutChanged();
    void switchStateChanged();
    void leavePopupChanged();
    // The meeting was left: the locator was reset and the first tab shows the login screen.
    void meetingLeft();

protected:
    void onAddEventHandler() override;
    void onRemoveEventHandler() override;

private:
    void applySwitch(bool on);
    void onLeaveConfirmed();
    void dropLeavePopup();
    void setSwitchState(bool checked, bool enabled);
    MainViewPresentationModel* model() const;

    QPointer<CProfileImage> profileImageLarge_;
    QString hostName_, hostTitle_, meetingName_, meetingTopic_, meetingId_;
    double nameFieldWidth_ = 0;
    bool joinButtonVisible_ = true;
    bool switchChecked_ = false;
    bool switchEnabled_ = true;
    QPointer<CPopup> leavePopup_;
};
