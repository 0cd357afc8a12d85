#include "component/navigator/ViewNavigator.h"

#include "component/navigator/QmlFactory.h"
#include "component/navigator/ScreenCatalogue.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "utilities/logging/SimpleLogger.h"
#include "views/BaseView.h"

ViewNavigator::ViewNavigator(QQuickItem* parent) : QQuickItem(parent) {}

ViewNavigator::~ViewNavigator() {
    // a screen still shown when its stack goes runs its removal handling first
    if (active_) active_->removedFromContainer();
}

void ViewNavigator::setFirstView(const QString& screen) {
    if (screen == firstView_) return;
    firstView_ = screen;
    emit firstViewChanged();
}

void ViewNavigator::setFirstViewData(const QVariantMap& data) {
    if (data == firstViewData_) return;
    firstViewData_ = data;
    emit firstViewChanged();
}

void ViewNavigator::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    emit labelChanged();
}

void ViewNavigator::setIcon(const QString& icon) {
    if (icon == icon_) return;
    icon_ = icon;
    emit iconChanged();
}

BaseView* ViewNavigator::activeView() const {
    return active_;
}

QString ViewNavigator::activeScreenName() const {
    return active_ && !stack_.isEmpty() ? stack_.last().screen : QString();
}

QStringList ViewNavigator::screenNames() const {
    QStringList names;
    for (const Entry& e : stack_)
        names << e.screen;
    return names;
}

TabbedViewNavigator* ViewNavigator::tabbedNavigator() const {
    return qobject_cast<TabbedViewNavigator*>(parentItem());
}

void ViewNavigator::componentComplete() {
    QQuickItem::componentComplete();
    // a stack of its own shows its first screen at once; a tab's stack waits until its tab is shown
    if (!tabbedNavigator()) ensureFirstView();
}

void ViewNavigator::ensureFirstView() {
    if (firstViewMade_) return;
    firstViewMade_ = true;
    if (!firstView_.isEmpty() && stack_.isEmpty()) pushView(firstView_, firstViewData_);
}

void ViewNavigator::pushView(const QString& screenName, const QVariantMap& data) {
    firstViewMade_ = true;
    removeActive();
    stack_ << Entry{screenName, data};
    emit lengthChanged();
    showTop();
}

void ViewNavigator::popView() {
    if (stack_.isEmpty()) return;
    removeActive();
    stack_.removeLast();
    emit lengthChanged();
    showTop();
}

void ViewNavigator::popAll() {
    firstViewMade_ = true;
    removeActive();
    if (stack_.isEmpty()) return;
    stack_.clear();
    emit lengthChanged();
    emit activeViewChanged();
}

void ViewNavigator::replaceView(const QString& screenName, const QVariantMap& data) {
    removeActive();
    if (!stack_.isEmpty()) stack_.removeLast();
    stack_ << Entry{screenName, data};
    emit lengthChanged();
    showTop();
}

void ViewNavigator::removeActive() {
    if (!active_) return;
    BaseView* view = active_;
    active_ = nullptr;
    view->removedFromContainer();
    view->setVisible(false);
    view->setParentItem(nullptr);
    // the screen may be the caller (a handler of its own that changes the stack)
    view->deleteLater();
}

void ViewNavigator::showTop() {
    if (stack_.isEmpty()) {
        emit activeViewChanged();
        return;
    }
    const Entry& top = stack_.last();
    const ScreenCatalogue::Entry entry = ScreenCatalogue::resolve(top.screen);
    if (entry.typeName.isEmpty()) {
        SimpleLogger::log(QStringLiteral("ViewNavigator: no screen named ") + top.screen);
        emit activeViewChanged();
        return;
    }
    QVariantMap properties = entry.properties;
    for (auto it = top.data.begin(); it != top.data.end(); ++it)
        properties.insert(it.key(), it.value());
    BaseView* view = QmlFactory::createAs<BaseView>(this, entry.typeName, properties, this);
    if (!view) {
        SimpleLogger::log(QStringLiteral("ViewNavigator: could not show ") + top.screen);
        emit activeViewChanged();
        return;
    }
    active_ = view;
    view->setParentItem(this);
    layoutActive();
    view->addedToContainer(this);
    emit activeViewChanged();
}

void ViewNavigator::layoutActive() {
    if (!active_) return;
    active_->setPosition(QPointF(0, 0));
    active_->setSize(size());
}

void ViewNavigator::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    layoutActive();
}

void BadgeScreenStack::setBadgeText(const QString& text) {
    if (text == badgeText_ && text.isNull() == badgeText_.isNull()) return;
    badgeText_ = text;
    emit badgeTextChanged();
}
