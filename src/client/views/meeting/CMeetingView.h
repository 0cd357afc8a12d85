#pragma once
// The meeting screen's behaviour: the presenter's shared screen in the zoom-and-pan container with the
// presenter's pointer drawn over it, a busy indicator while the picture is awaited, the listen button of
// the conference audio (phones), and on a tablet the action bar's three callout buttons (info,
// participants, chat), of which the chat button counts unread messages.
//
// Each time the meeting connection is up (at set-up, at NET_CONNECTION_ESTABLISHED and after a rejoin)
// the screen, unless the user is host, replaces the model's shared-screen stream by a new one shown in a
// new video surface, and then sends "clientReady".
//
// Coordinates: "screen coordinates" are this screen's own. The zoom container's parent is the screen's
// content area, which starts below the action bar; on a tablet that bar is pointerRaise() high, so the
// pointer, placed in the content area, is raised by exactly the bar's height.

#include "views/BaseView.h"

#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QVariant>
#include <optional>

class GestureContainer;
class MainViewPresentationModel;
class SetMousePositionServerEvent;
namespace media {
class VideoSurface;
}
namespace platform {
class Timer;
}

class CMeetingView : public BaseView {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("gesture/GestureContainer.h")
    Q_PROPERTY(GestureContainer* group READ group WRITE setGroup NOTIFY controlsChanged)
    Q_PROPERTY(QQuickItem* uic READ uic WRITE setUic NOTIFY controlsChanged)
    Q_PROPERTY(QQuickItem* imgCursor READ imgCursor WRITE setImgCursor NOTIFY controlsChanged)
    Q_PROPERTY(QQuickItem* busyndicator READ busyndicator WRITE setBusyndicator NOTIFY controlsChanged)
    Q_PROPERTY(QQuickItem* listenButton READ listenButton WRITE setListenButton NOTIFY controlsChanged)
    Q_PROPERTY(
        QQuickItem* infoActionButton READ infoActionButton WRITE setInfoActionButton NOTIFY controlsChanged)
    Q_PROPERTY(QQuickItem* contactsActionButton READ contactsActionButton WRITE setContactsActionButton NOTIFY
                   controlsChanged)
    Q_PROPERTY(
        QQuickItem* chatActionButton READ chatActionButton WRITE setChatActionButton NOTIFY controlsChanged)
    // The listen button's label, which is its state: AUDIO_OFF or AUDIO_ON.
    Q_PROPERTY(QString listenLabel READ listenLabel NOTIFY listenLabelChanged)
    // How far the pointer is raised, and so how high the tablet's action bar is (0 on phones).
    Q_PROPERTY(double pointerRaise READ pointerRaise CONSTANT)
    // The gap between the listen button and the content area's top and right edges, in the
    // application's units: the layout keeps the button in that corner.
    Q_PROPERTY(double listenButtonMargin READ listenButtonMargin NOTIFY controlsChanged)
    // The count on the chat button's badge (empty: no badge); the layout's chat button shows it.
    Q_PROPERTY(QString chatBadgeText READ chatBadgeText NOTIFY chatBadgeTextChanged)
    // Where the presenter's pointer image goes, in the screen's coordinates: set by every pointer record
    // (and by a pan made by following it); the layout binds the image's place to it.
    Q_PROPERTY(QPointF pointerPosition READ pointerPosition NOTIFY pointerPositionChanged)
    // What a screen reader says for the shared screen: its size and where the presenter's pointer is.
    Q_PROPERTY(
        QString sharedScreenDescription READ sharedScreenDescription NOTIFY sharedScreenDescriptionChanged)
public:
    // the listen button's states, as source texts; the button shows their translation
    static inline const QString AUDIO_OFF = QStringLiteral(QT_TR_NOOP("Audio Off"));
    static inline const QString AUDIO_ON = QStringLiteral(QT_TR_NOOP("Audio On"));
    static constexpr int kInfoCalloutDelayMs = 500;
    // Screen coordinates, not converted by density.
    static constexpr double kIpadPointerRaise = 46;
    // Design units between the listen button and the screen's top and right edges.
    static constexpr double kListenButtonMargin = 16;

    // ---- decisions ----
    // Listen button visible (and taking room) exactly when the meeting offers it and this is no tablet.
    static bool isListenButtonShown(bool showAudioListenButton, bool isiPad);
    // Whether connection success presses the listen button: the stored choice is exactly true, the
    // meeting offers the button and the button is off.
    static bool pressListenAtConnection(const QVariant& storedChoice, bool showAudioListenButton,
                                        bool listenOn);
    // A pointer coordinate in thousandths, kept off the edges: 0 or less gives 1, 1000 or more 999.
    static double clampThousandths(double value);
    // Where the pointer image goes for a pointer record (x, y in thousandths): the point in the zoom
    // container's own coordinates (video w × x / 1000 − 2, video h × y / 1000 − 4) through `toScreen`,
    // then raised by `raise`. Coordinates are clamped first.
    static QPointF pointerPosition(double x, double y, const QSizeF& video, const QTransform& toScreen,
                                   double raise);
    // "Shared screen, W by H" and, with a pointer (x, y in thousandths, clamped as for drawing it),
    // ", pointer at X, Y" in the shared screen's pixels.
    static QString describeSharedScreen(const QSizeF& share, const std::optional<QPointF>& pointer);
    // Whether a chat message counts on the chat button's badge.
    static bool countsChatBadge(bool chatButtonEnabled, bool calloutOpen);

    explicit CMeetingView(QQuickItem* parent = nullptr);
    ~CMeetingView() override;

    GestureContainer* group() const;
    void setGroup(GestureContainer* item);
    QQuickItem* uic() const { return uic_; }
    void setUic(QQuickItem* item);
    QQuickItem* imgCursor() const { return imgCursor_; }
    void setImgCursor(QQuickItem* item);
    QQuickItem* busyndicator() const { return busyndicator_; }
    void setBusyndicator(QQuickItem* item);
    QQuickItem* listenButton() const { return listenButton_; }
    void setListenButton(QQuickItem* item);
    QQuickItem* infoActionButton() const { return infoActionButton_; }
    void setInfoActionButton(QQuickItem* item);
    QQuickItem* contactsActionButton() const { return contactsActionButton_; }
    void setContactsActionButton(QQuickItem* item);
    QQuickItem* chatActionButton() const { return chatActionButton_; }
    void setChatActionButton(QQuickItem* item);

    QString listenLabel() const { return tr(qUtf8Printable(listenLabel_)); }
    bool isListening() const { return listenLabel_ == AUDIO_ON; }
    double pointerRaise() const;
    double listenButtonMargin() const;
    QString chatBadgeText() const { return chatBadgeText_; }
    void setChatBadgeText(const QString& text);
    QString sharedScreenDescription() const;
    QPointF pointerPosition() const { return pointerPosition_; }

    // The current meeting's main view model (none before a meeting exists; the screen never makes one).
    MainViewPresentationModel* model() const;
    // The video surface made at the last connection success (none before, and for a host).
    media::VideoSurface* videoSurface() const;
    bool isSetUp() const { return setUp_; }
    bool infoTimerRunning() const;

    // Runs the connection-success step when the meeting connection is connected.
    Q_INVOKABLE void connected();

signals:
    void controlsChanged();
    void listenLabelChanged();
    void chatBadgeTextChanged();
    void sharedScreenDescriptionChanged();
    void pointerPositionChanged();
    // After each connection-success step (tests and diagnostics).
    void connectionStepDone();

protected:
    void onAddEventHandler() override;
    void onRemoveEventHandler() override;
    void netConnectionFound() override;

private slots:
    void listenButtonPressedSlot();
    void chatButtonPressedSlot();

private:
    // the last pointer record, in thousandths
    bool hasPointer_ = false;
    double pointerX_ = 0;
    double pointerY_ = 0;
    void setUp();
    void onConnectionEstablished();
    void connectionSuccessStep();
    void makeVideoSurface(MainViewPresentationModel* pm);
    void listenButtonPressed();
    void chatButtonPressed();
    void updateVisibleState();
    void placePointer(const SetMousePositionServerEvent& event);
    void placePointerAt(double x, double y);
    void setPointerPosition(const QPointF& at);
    void countChatMessage();
    void onOrientationChange();
    void onInfoTimerTick();
    void setListenLabel(const QString& label);
    void showListenButton();
    static QObject* calloutOf(QQuickItem* button);
    static bool calloutOpen(QQuickItem* button);

    mutable QPointer<MainViewPresentationModel> pm_;
    QPointer<GestureContainer> group_;
    QPointer<QQuickItem> uic_;
    QPointer<QQuickItem> imgCursor_;
    QPointer<QQuickItem> busyndicator_;
    QPointer<QQuickItem> listenButton_;
    QPointer<QQuickItem> infoActionButton_;
    QPointer<QQuickItem> contactsActionButton_;
    QPointer<QQuickItem> chatActionButton_;
    QPointer<media::VideoSurface> surface_;
    platform::Timer* infoTimer_ = nullptr;
    QString listenLabel_ = AUDIO_OFF;
    QString chatBadgeText_;
    QPointF pointerPosition_;
    bool setUp_ = false;
    bool removed_ = false;
    QList<QMetaObject::Connection> connections_;
};
