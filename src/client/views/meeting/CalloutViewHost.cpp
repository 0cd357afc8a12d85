#include "views/meeting/CalloutViewHost.h"

#include "component/navigator/QmlFactory.h"
#include "component/navigator/ScreenCatalogue.h"
#include "utilities/logging/SimpleLogger.h"
#include "views/BaseView.h"

CalloutViewHost::CalloutViewHost(QQuickItem* parent) : QQuickItem(parent) {
    setImplicitSize(kDefaultWidth, kDefaultHeight);
}

CalloutViewHost::~CalloutViewHost() {
    removeView();
}

void CalloutViewHost::setScreenName(const QString& name) {
    if (name == screenName_) return;
    screenName_ = name;
    emit screenNameChanged();
    if (view_) removeView();
    update();
}

void CalloutViewHost::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    emit shownChanged();
    update();
}

BaseView* CalloutViewHost::view() const {
    return view_;
}

void CalloutViewHost::componentComplete() {
    QQuickItem::componentComplete();
    update();
}

void CalloutViewHost::update() {
    if (!isComponentComplete()) return;
    if (shown_ && !view_)
        showView();
    else if (!shown_ && view_)
        removeView();
}

void CalloutViewHost::showView() {
    const ScreenCatalogue::Entry entry = ScreenCatalogue::resolve(screenName_);
    if (entry.typeName.isEmpty()) {
        SimpleLogger::log(QStringLiteral("CalloutViewHost: no screen named ") + screenName_);
        return;
    }
    BaseView* view = QmlFactory::createAs<BaseView>(this, entry.typeName, entry.properties, this);
    if (!view) {
        SimpleLogger::log(QStringLiteral("CalloutViewHost: could not show ") + screenName_);
        return;
    }
    view_ = view;
    view->setParentItem(this);
    view->setPosition(QPointF(0, 0));
    view->setSize(QSizeF(kDefaultWidth, kDefaultHeight));
    view->addedToContainer(nullptr);
    if (QQuickItem* root = view->rootContainer()) {
        sizeConnections_ << connect(root, &QQuickItem::widthChanged, this, &CalloutViewHost::fitToView);
        sizeConnections_ << connect(root, &QQuickItem::heightChanged, this, &CalloutViewHost::fitToView);
    }
    fitToView();
    emit viewChanged();
}

void CalloutViewHost::removeView() {
    for (const QMetaObject::Connection& c : sizeConnections_)
        QObject::disconnect(c);
    sizeConnections_.clear();
    if (!view_) return;
    BaseView* view = view_;
    view_ = nullptr;
    view->removedFromContainer();
    view->setVisible(false);
    view->setParentItem(nullptr);
    // the screen may be the caller (its own handler closing the callout)
    view->deleteLater();
    emit viewChanged();
}

void CalloutViewHost::fitToView() {
    if (!view_) return;
    QQuickItem* root = view_->rootContainer();
    const QSizeF size = root && root->width() > 0 && root->height() > 0
                            ? root->size()
                            : QSizeF(kDefaultWidth, kDefaultHeight);
    setImplicitSize(size.width(), size.height());
    // the callout's loader takes its size from the item's own
    setSize(size);
    view_->setSize(size);
}
