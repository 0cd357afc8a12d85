#pragma once
// Holds one screen inside a tablet's drop-down callout (the meeting screen's info, participants and chat
// callouts). Screens are made anew each time they are shown: while `shown` is true the host holds a new
// screen of `screenName`, added to the display; when it turns false the screen is removed and destroyed.
// The host takes the size of the screen's root container (on a tablet the screen base makes it 320 wide).

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

class BaseView;

class CalloutViewHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("views/BaseView.h")
    Q_PROPERTY(QString screenName READ screenName WRITE setScreenName NOTIFY screenNameChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(BaseView* view READ view NOTIFY viewChanged)
public:
    // The size while the screen has not said otherwise.
    static constexpr double kDefaultWidth = 320;
    static constexpr double kDefaultHeight = 400;

    explicit CalloutViewHost(QQuickItem* parent = nullptr);
    ~CalloutViewHost() override;

    QString screenName() const { return screenName_; }
    void setScreenName(const QString& name);
    bool shown() const { return shown_; }
    void setShown(bool shown);
    BaseView* view() const;

signals:
    void screenNameChanged();
    void shownChanged();
    void viewChanged();

protected:
    void componentComplete() override;

private:
    void update();
    void showView();
    void removeView();
    void fitToView();

    QString screenName_;
    bool shown_ = false;
    QPointer<BaseView> view_;
    QList<QMetaObject::Connection> sizeConnections_;
};
