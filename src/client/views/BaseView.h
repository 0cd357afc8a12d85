#pragma once
// The base of every screen. While a screen is added to its container (a screen stack or a pop-up) it
// follows the meeting's connection: a loss hides the tab bar and covers the screen with its own
// disconnection notice; the rejoin closes the notice, shows the tab bar and restarts the conference
// audio when the user's listening choice allows it. Screens follow the device's orientation with the
// states "portrait" and "landscape".
//
// Subclasses override the four handlers, each calling the base handler first. The container calls
// addedToContainer() once the screen is in place and removedFromContainer() before it lets it go.

#include "control/event/AbstractCorvaniEvent.h"

#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QString>
#include <QVariant>

class CDisconnectedPopup;
class EventBus;
class TabbedViewNavigator;
class ViewNavigator;

class BaseView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("component/navigator/ViewNavigator.h")
    Q_MOC_INCLUDE("component/alert/CDisconnectedPopup.h")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(
        bool actionBarVisible READ actionBarVisible WRITE setActionBarVisible NOTIFY actionBarVisibleChanged)
    Q_PROPERTY(bool tabBarVisible READ tabBarVisible WRITE setTabBarVisible NOTIFY tabBarVisibleChanged)
    // The height of the action bar the layout draws across the screen's top (0 without one): the
    // screen's content area, the stage, starts below it.
    Q_PROPERTY(
        double actionBarHeight READ actionBarHeight WRITE setActionBarHeight NOTIFY actionBarHeightChanged)
    Q_PROPERTY(
        QQuickItem* rootContainer READ rootContainer WRITE setRootContainer NOTIFY rootContainerChanged)
    // Whether a tablet shows the screen in one of the meeting screen's callouts (an ACTION_VIEW added on
    // a tablet), and the size its root container takes there; elsewhere the layout lets the root
    // container fill the screen.
    Q_PROPERTY(bool inCallout READ inCallout NOTIFY calloutSizeChanged)
    Q_PROPERTY(QSizeF calloutSize READ calloutSize NOTIFY calloutSizeChanged)
    Q_PROPERTY(ViewNavigator* navigator READ navigator NOTIFY navigatorChanged)
    Q_PROPERTY(bool added READ isAdded NOTIFY addedChanged)
    Q_PROPERTY(CDisconnectedPopup* alertPopup READ alertPopup NOTIFY alertPopupChanged)
public:
    // The name of the screens that a tablet shows in the meeting screen's drop-down callouts.
    static inline const QString ACTION_VIEW = QStringLiteral("actionView");
    static constexpr double kActionViewWidth = 320;
    static constexpr double kActionViewHeight = 400;

    explicit BaseView(QQuickItem* parent = nullptr);
    ~BaseView() override;

    QString title() const { return title_; }
    void setTitle(const QString& title);
    bool actionBarVisible() const { return actionBarVisible_; }
    void setActionBarVisible(bool visible);
    bool tabBarVisible() const { return tabBarVisible_; }
    void setTabBarVisible(bool visible);
    double actionBarHeight() const { return actionBarHeight_; }
    void setActionBarHeight(double height);
    QQuickItem* rootContainer() const { return rootContainer_; }
    void setRootContainer(QQuickItem* item);
    bool inCallout() const { return !calloutSize_.isEmpty(); }
    QSizeF calloutSize() const { return calloutSize_; }
    // The stack that shows the screen; null in a pop-up.
    ViewNavigator* navigator() const;
    bool isAdded() const { return added_; }
    CDisconnectedPopup* alertPopup() const;

    // The container's calls; each runs at most once per addition.
    void addedToContainer(ViewNavigator* navigator = nullptr);
    void removedFromContainer();

    // The rejoin restarts the conference audio when the meeting's record says the user listens (or says
    // nothing) and the meeting offers the listen button.
    static bool shouldRestartAudio(const QVariant& listeningEntry, bool showAudioListenButton);

    // The application's tabbed navigator.
    TabbedViewNavigator* applicationNavigator() const;

signals:
    void titleChanged();
    void actionBarVisibleChanged();
    void tabBarVisibleChanged();
    void actionBarHeightChanged();
    void rootContainerChanged();
    void calloutSizeChanged();
    void navigatorChanged();
    void addedChanged();
    void alertPopupChanged();
    // CommonEvent::POPUP_CLOSE: the screen is done and has no stack to leave (it sits in a pop-up).
    void popupClose();

protected:
    virtual void onAddEventHandler();
    virtual void onRemoveEventHandler();
    virtual void netConnectionLost();
    virtual void netConnectionFound();

    EventBus& dispatcher() const;
    void componentComplete() override;
    // A screen that is in a callout may take another size there than the base's 320 x 400.
    void setCalloutSize(const QSizeF& size);

private:
    void followOrientation();

    QString title_;
    bool actionBarVisible_ = true;
    bool tabBarVisible_ = true;
    double actionBarHeight_ = 0;
    QPointer<QQuickItem> rootContainer_;
    QSizeF calloutSize_;
    QPointer<ViewNavigator> navigator_;
    QPointer<CDisconnectedPopup> alertPopup_;
    bool added_ = false;
    QMetaObject::Connection orientationConnection_;
};
