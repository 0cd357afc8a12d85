#pragma once
// A stack of screens (one tab's stack in the tabbed navigator, or a stack of its own). Only the top
// screen exists: a screen is made anew each time it comes to the top and destroyed when it leaves it,
// its added and removed handling running each time (BaseView). The stack keeps the names and data of
// the screens below, so popView() makes the one below again.

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>

class BaseView;
class TabbedViewNavigator;

class ViewNavigator : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("views/BaseView.h")
    Q_PROPERTY(QString firstView READ firstView WRITE setFirstView NOTIFY firstViewChanged)
    Q_PROPERTY(QVariantMap firstViewData READ firstViewData WRITE setFirstViewData NOTIFY firstViewChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(BaseView* activeView READ activeView NOTIFY activeViewChanged)
    Q_PROPERTY(QString activeScreenName READ activeScreenName NOTIFY activeViewChanged)
    Q_PROPERTY(int length READ length NOTIFY lengthChanged)
public:
    explicit ViewNavigator(QQuickItem* parent = nullptr);
    ~ViewNavigator() override;

    QString firstView() const { return firstView_; }
    void setFirstView(const QString& screen);
    QVariantMap firstViewData() const { return firstViewData_; }
    void setFirstViewData(const QVariantMap& data);
    QString label() const { return label_; }
    void setLabel(const QString& label);
    QString icon() const { return icon_; }
    void setIcon(const QString& icon);

    BaseView* activeView() const;
    QString activeScreenName() const;
    int length() const { return int(stack_.size()); }
    QStringList screenNames() const;

    // Puts a screen on top (the current top screen is removed and destroyed).
    Q_INVOKABLE void pushView(const QString& screenName, const QVariantMap& data = {});
    // Removes the top screen and makes the one below again.
    Q_INVOKABLE void popView();
    // Removes every screen; the stack is empty until the next push.
    Q_INVOKABLE void popAll();
    Q_INVOKABLE void replaceView(const QString& screenName, const QVariantMap& data = {});

    // Makes the first screen the first time the stack is shown.
    void ensureFirstView();
    // The tabbed navigator that holds this stack, if any.
    TabbedViewNavigator* tabbedNavigator() const;

signals:
    void firstViewChanged();
    void labelChanged();
    void iconChanged();
    void activeViewChanged();
    void lengthChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    struct Entry {
        QString screen;
        QVariantMap data;
    };
    void removeActive();
    void showTop();
    void layoutActive();

    QString firstView_;
    QVariantMap firstViewData_;
    QString label_;
    QString icon_;
    QList<Entry> stack_;
    QPointer<BaseView> active_;
    bool firstViewMade_ = false;
};

// The chat tab's stack: one more bindable field, the badge text (empty: no badge).
class BadgeScreenStack : public ViewNavigator {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString badgeText READ badgeText WRITE setBadgeText NOTIFY badgeTextChanged)
public:
    explicit BadgeScreenStack(QQuickItem* parent = nullptr) : ViewNavigator(parent) {}
    QString badgeText() const { return badgeText_; }
    void setBadgeText(const QString& text);

signals:
    void badgeTextChanged();

private:
    QString badgeText_;
};
