#pragma once
// The tabbed navigator of the application: one screen stack per tab, the selected one shown above the
// tab bar. Listeners of the change of selected tab get the old and the new index, higher priority
// first and, within a priority, in the order they subscribed; then selectedIndexChanged is emitted.
//
// The tab bar is shown while the navigator allows it (hideTabBar()/showTabBar(), used while the
// meeting's connection is lost) and the selected stack's screen wants it (BaseView::tabBarVisible).

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <functional>

class ViewNavigator;

class TabbedViewNavigator : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("component/navigator/ViewNavigator.h")
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(ViewNavigator* selectedNavigator READ selectedNavigator NOTIFY selectedIndexChanged)
    Q_PROPERTY(int length READ length NOTIFY navigatorsChanged)
    Q_PROPERTY(bool tabBarVisible READ tabBarVisible NOTIFY tabBarVisibleChanged)
    Q_PROPERTY(QQuickItem* tabBar READ tabBar WRITE setTabBar NOTIFY tabBarChanged)
public:
    using IndexChangeHandler = std::function<void(int oldIndex, int newIndex)>;

    explicit TabbedViewNavigator(QQuickItem* parent = nullptr);

    int selectedIndex() const { return selectedIndex_; }
    // An index outside the tabs is ignored.
    void setSelectedIndex(int index);
    ViewNavigator* selectedNavigator() const { return navigatorAt(selectedIndex_); }
    int length() const { return int(navigators_.size()); }
    Q_INVOKABLE ViewNavigator* navigatorAt(int index) const;

    bool tabBarVisible() const { return tabBarVisible_; }
    bool tabBarAllowed() const { return allowed_; }
    Q_INVOKABLE void hideTabBar();
    Q_INVOKABLE void showTabBar();
    QQuickItem* tabBar() const { return tabBar_; }
    void setTabBar(QQuickItem* bar);

    // Enables or disables a tab's stack (its tab button follows).
    Q_INVOKABLE void setTabEnabled(int index, bool enabled);
    Q_INVOKABLE bool isTabEnabled(int index) const;

    // The application's navigator reports the size of the screen it shows as the stage
    // (platform::DeviceInfo::setStageSize): its area above the tab bar, below the screen's action bar.
    void setReportsStage(bool reports);
    QSizeF stageSize() const;

    quint64 subscribeIndexChange(QObject* owner, IndexChangeHandler handler, int priority = 0);
    void unsubscribeIndexChange(const QObject* owner);

signals:
    void selectedIndexChanged();
    // The same change with both indexes, after the subscribed listeners.
    void indexChanged(int oldIndex, int newIndex);
    void navigatorsChanged();
    void tabBarVisibleChanged();
    void tabBarChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    struct Listener {
        quint64 id;
        QPointer<QObject> owner;
        const QObject* key;
        IndexChangeHandler handler;
        int priority;
    };
    void collectNavigators();
    void showSelected();
    void followActiveView();
    void updateTabBarVisible();
    void relayout();
    void reportStage();

    QList<QPointer<ViewNavigator>> navigators_;
    QList<Listener> listeners_;
    quint64 nextId_ = 1;
    int selectedIndex_ = 0;
    bool allowed_ = true;
    bool tabBarVisible_ = true;
    QPointer<QQuickItem> tabBar_;
    QMetaObject::Connection viewWishConnection_;
    QMetaObject::Connection viewBarConnection_;
    bool reportsStage_ = false;
};
