#pragma once
// The application shell: a tabbed application of four screen stacks (home, meeting, participants,
// chat) with the tab bar at the bottom. Once created it counts unread chat messages in the chat tab's
// badge, swaps each tab's icon between its up and its selected picture, keeps the device awake, and
// tears the meeting down when the platform ends the application.

#include <QPointer>
#include <QQuickItem>
#include <QString>

class MultiDensityBitmapSource;
class TabbedViewNavigator;
class ViewNavigator;
class BadgeScreenStack;

class ParlivoMobile : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("component/navigator/TabbedViewNavigator.h")
    Q_MOC_INCLUDE("component/navigator/ViewNavigator.h")
    Q_MOC_INCLUDE("skins/MultiDensityBitmapSource.h")
    Q_PROPERTY(TabbedViewNavigator* tabbedNavigator READ tabbedNavigator WRITE setTabbedNavigator NOTIFY
                   tabbedNavigatorChanged)
    Q_PROPERTY(MultiDensityBitmapSource* infoIconUp MEMBER infoIconUp_ NOTIFY iconsChanged)
    Q_PROPERTY(MultiDensityBitmapSource* infoIconSelected MEMBER infoIconSelected_ NOTIFY iconsChanged)
    Q_PROPERTY(MultiDensityBitmapSource* meetingIconUp MEMBER meetingIconUp_ NOTIFY iconsChanged)
    Q_PROPERTY(MultiDensityBitmapSource* meetingIconSelected MEMBER meetingIconSelected_ NOTIFY iconsChanged)
    Q_PROPERTY(MultiDensityBitmapSource* participantIconUp MEMBER participantIconUp_ NOTIFY iconsChanged)
    Q_PROPERTY(
        MultiDensityBitmapSource* participantIconSelected MEMBER participantIconSelected_ NOTIFY iconsChanged)
    Q_PROPERTY(MultiDensityBitmapSource* chatIconUp MEMBER chatIconUp_ NOTIFY iconsChanged)
    Q_PROPERTY(MultiDensityBitmapSource* chatIconSelected MEMBER chatIconSelected_ NOTIFY iconsChanged)
public:
    static constexpr int HOME_TAB = 0;
    static constexpr int MEETING_TAB = 1;
    static constexpr int PARTICIPANT_TAB = 2;
    static constexpr int CHAT_TAB = 3;
    static constexpr int TAB_COUNT = 4;

    explicit ParlivoMobile(QQuickItem* parent = nullptr);
    ~ParlivoMobile() override;

    // The running shell (the last one created that still exists).
    static ParlivoMobile* topLevelApplication();

    TabbedViewNavigator* tabbedNavigator() const;
    void setTabbedNavigator(TabbedViewNavigator* navigator);
    ViewNavigator* homeView() const;
    ViewNavigator* meetingView() const;
    ViewNavigator* participantView() const;
    BadgeScreenStack* chatView() const;

    // The chat badge after one more unread message: the text read as a decimal count plus one; "1"
    // when it is null, empty or not a number. The count has no upper bound.
    static QString nextBadgeText(const QString& current);
    // Whether a received chat message counts: chat is enabled and the chat tab is not selected.
    static bool countsUnread(bool chatEnabled, int selectedIndex);
    // The icon a tab shows (up or selected); empty for an index outside the tabs.
    QString iconFor(int index, bool selected) const;

signals:
    void tabbedNavigatorChanged();
    void iconsChanged();

protected:
    void componentComplete() override;

private:
    void onChatMessage();
    void onIndexChange(int oldIndex, int newIndex);
    void onExiting();
    void applyIcons();
    MultiDensityBitmapSource* icon(int index, bool selected) const;

    QPointer<TabbedViewNavigator> tabbedNavigator_;
    MultiDensityBitmapSource* infoIconUp_ = nullptr;
    MultiDensityBitmapSource* infoIconSelected_ = nullptr;
    MultiDensityBitmapSource* meetingIconUp_ = nullptr;
    MultiDensityBitmapSource* meetingIconSelected_ = nullptr;
    MultiDensityBitmapSource* participantIconUp_ = nullptr;
    MultiDensityBitmapSource* participantIconSelected_ = nullptr;
    MultiDensityBitmapSource* chatIconUp_ = nullptr;
    MultiDensityBitmapSource* chatIconSelected_ = nullptr;
    bool subscribed_ = false;
};
