#include "component/navigator/TabbedViewNavigator.h"

#include "component/navigator/ViewNavigator.h"
#include "platform/DeviceInfo.h"
#include "views/BaseView.h"

#include <algorithm>

TabbedViewNavigator::TabbedViewNavigator(QQuickItem* parent) : QQuickItem(parent) {}

void TabbedViewNavigator::componentComplete() {
    QQuickItem::componentComplete();
    collectNavigators();
    if (selectedIndex_ < 0 || selectedIndex_ >= length()) selectedIndex_ = length() > 0 ? 0 : -1;
    showSelected();
}

void TabbedViewNavigator::collectNavigators() {
    navigators_.clear();
    for (QQuickItem* child : childItems())
        if (auto* nav = qobject_cast<ViewNavigator*>(child)) {
            navigators_ << nav;
            connect(nav, &ViewNavigator::activeViewChanged, this, [this, nav] {
                if (nav == selectedNavigator()) followActiveView();
            });
        }
    emit navigatorsChanged();
}

ViewNavigator* TabbedViewNavigator::navigatorAt(int index) const {
    return index >= 0 && index < navigators_.size() ? navigators_.at(index).data() : nullptr;
}

void TabbedViewNavigator::setSelectedIndex(int index) {
    if (!isComponentComplete()) {
        selectedIndex_ = index;
        return;
    }
    if (index == selectedIndex_ || index < 0 || index >= length()) return;
    const int old = selectedIndex_;
    selectedIndex_ = index;
    // listeners by priority, then by order of subscription; each as they stand now
    QList<Listener> now = listeners_;
    std::stable_sort(now.begin(), now.end(),
                     [](const Listener& a, const Listener& b) { return a.priority > b.priority; });
    for (const Listener& l : now) {
        const bool alive = std::any_of(listeners_.begin(), listeners_.end(),
                                       [&](const Listener& x) { return x.id == l.id; });
        if (alive && l.owner && l.handler) l.handler(old, index);
    }
    showSelected();
    emit selectedIndexChanged();
    emit indexChanged(old, index);
}

void TabbedViewNavigator::showSelected() {
    for (int i = 0; i < navigators_.size(); ++i)
        if (navigators_[i]) navigators_[i]->setVisible(i == selectedIndex_);
    relayout();
    if (ViewNavigator* nav = selectedNavigator()) nav->ensureFirstView();
    followActiveView();
}

void TabbedViewNavigator::followActiveView() {
    QObject::disconnect(viewWishConnection_);
    QObject::disconnect(viewBarConnection_);
    if (ViewNavigator* nav = selectedNavigator())
        if (BaseView* view = nav->activeView()) {
            viewWishConnection_ = connect(view, &BaseView::tabBarVisibleChanged, this,
                                          &TabbedViewNavigator::updateTabBarVisible);
            viewBarConnection_ =
                connect(view, &BaseView::actionBarHeightChanged, this, &TabbedViewNavigator::reportStage);
        }
    updateTabBarVisible();
    reportStage();
}

void TabbedViewNavigator::setReportsStage(bool reports) {
    reportsStage_ = reports;
    reportStage();
}

QSizeF TabbedViewNavigator::stageSize() const {
    const double barHeight = tabBar_ && tabBarVisible_ ? tabBar_->height() : 0;
    double actionBar = 0;
    if (ViewNavigator* nav = selectedNavigator())
        if (BaseView* view = nav->activeView()) actionBar = view->actionBarHeight();
    return QSizeF(width(), qMax(0.0, height() - barHeight - actionBar));
}

void TabbedViewNavigator::reportStage() {
    if (!reportsStage_ || width() <= 0 || height() <= 0) return;
    platform::DeviceInfo::instance().setStageSize(stageSize());
}

void TabbedViewNavigator::updateTabBarVisible() {
    bool wanted = true;
    if (ViewNavigator* nav = selectedNavigator())
        if (BaseView* view = nav->activeView()) wanted = view->tabBarVisible();
    const bool visible = allowed_ && wanted;
    if (tabBar_) tabBar_->setVisible(visible);
    if (visible == tabBarVisible_) return;
    tabBarVisible_ = visible;
    relayout();
    emit tabBarVisibleChanged();
}

void TabbedViewNavigator::hideTabBar() {
    allowed_ = false;
    updateTabBarVisible();
}

void TabbedViewNavigator::showTabBar() {
    allowed_ = true;
    updateTabBarVisible();
}

void TabbedViewNavigator::setTabBar(QQuickItem* bar) {
    if (bar == tabBar_) return;
    if (tabBar_) disconnect(tabBar_, nullptr, this, nullptr);
    tabBar_ = bar;
    if (bar) {
        connect(bar, &QQuickItem::heightChanged, this, &TabbedViewNavigator::relayout);
        bar->setVisible(tabBarVisible_);
    }
    relayout();
    emit tabBarChanged();
}

void TabbedViewNavigator::setTabEnabled(int index, bool enabled) {
    if (ViewNavigator* nav = navigatorAt(index)) nav->setEnabled(enabled);
}

bool TabbedViewNavigator::isTabEnabled(int index) const {
    ViewNavigator* nav = navigatorAt(index);
    return nav && nav->isEnabled();
}

quint64 TabbedViewNavigator::subscribeIndexChange(QObject* owner, IndexChangeHandler handler, int priority) {
    if (!handler) return 0;
    const quint64 id = nextId_++;
    listeners_ << Listener{id, owner, owner, std::move(handler), priority};
    return id;
}

void TabbedViewNavigator::unsubscribeIndexChange(const QObject* owner) {
    listeners_.removeIf([owner](const Listener& l) { return l.key == owner || !l.owner; });
}

void TabbedViewNavigator::relayout() {
    const double barHeight = tabBar_ && tabBarVisible_ ? tabBar_->height() : 0;
    const double contentHeight = qMax(0.0, height() - barHeight);
    for (const QPointer<ViewNavigator>& nav : std::as_const(navigators_)) {
        if (!nav) continue;
        nav->setPosition(QPointF(0, 0));
        nav->setSize(QSizeF(width(), contentHeight));
    }
    if (tabBar_) {
        tabBar_->setPosition(QPointF(0, height() - tabBar_->height()));
        tabBar_->setWidth(width());
        tabBar_->setZ(10);
    }
    reportStage();
}

void TabbedViewNavigator::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    relayout();
}
