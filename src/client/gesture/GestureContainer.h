#pragma once
// Holds the presenter's shared screen on the meeting screen: fits it to the screen, switches between the
// fitted view and the actual size on a double tap, zooms around the centre of a two-finger pinch and
// pans with one finger while the picture is larger than the screen. After every change the size,
// position and transform are recorded in Main's gesture fields.
//
// Geometry: the item's own width and height plus an affine transform whose translation is the item's
// position (x, y) and whose linear part is applied to the item. The displayed size is width × m11 by
// height × m22. Pointer positions, pinch centres and the item's position are all taken in the parent
// item's coordinates, which the meeting screen lays over the active screen; the screen size is
// Main::getStageWidth() by Main::getStageHeight().
//
// Input: a mouse press/move/release or the first finger of a touch is "the pointer" (drag and double
// tap); two fingers make a pinch whose updates carry the change of their distance since the previous
// update; a zoom gesture of a touch pad (native gesture) is a pinch as well.

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QTransform>

namespace platform {
class Timer;
}
class SetVideoDimensionsFromServerEvent;
class GestureMatrixTransform;

class GestureContainer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The shared screen's video surface (a media::VideoSurface in the application).
    Q_PROPERTY(QQuickItem* video READ video WRITE setVideo NOTIFY videoChanged)
    // Source of the shared screen's size (videoWidthFromServer / videoHeightFromServer); the model
    // locator's main view presentation model unless replaced.
    Q_PROPERTY(QObject* pm READ pm WRITE setPm NOTIFY pmChanged)
    Q_PROPERTY(bool tappedState READ tappedState NOTIFY tappedStateChanged)
    Q_PROPERTY(bool gestureZoomActive READ gestureZoomActive NOTIFY gestureZoomActiveChanged)
    // "Follow pointer": while zoomed in, the view pans by itself to keep the presenter's pointer in
    // sight. Off by default; a pan by hand switches it off until it is switched on again.
    Q_PROPERTY(bool followPointer READ followPointer WRITE setFollowPointer NOTIFY followPointerChanged)
public:
    static constexpr int kDoubleTapMs = 300;
    // The shared screen's size until the model says otherwise.
    static constexpr double kDefaultVideoWidth = 1280;
    static constexpr double kDefaultVideoHeight = 800;
    // Following: the pointer within this share of the screen's width or height from an edge starts a
    // pan that brings it back to the middle (as far as the picture reaches), over kFollowPanMs in steps
    // of kFollowStepMs, whatever the rate of the pointer records.
    static constexpr double kFollowEdgeShare = 0.10;
    static constexpr int kFollowPanMs = 300;
    static constexpr int kFollowStepMs = 16;

    explicit GestureContainer(QQuickItem* parent = nullptr);
    ~GestureContainer() override;

    QQuickItem* video() const { return video_; }
    void setVideo(QQuickItem* video);
    QObject* pm() const;
    void setPm(QObject* pm);

    bool tappedState() const { return tappedState_; }
    bool tappedOnce() const { return tappedOnce_; }
    bool gestureZoomActive() const { return gestureZoomActive_; }
    bool isDestroyed() const { return destroyed_; }
    bool followPointer() const { return followPointer_; }
    void setFollowPointer(bool on);
    bool isFollowPanning() const { return followFrom_ != followTo_ && followElapsedMs_ < kFollowPanMs; }

    // The presenter's pointer moved to (x, y) of the container's own (unscaled) coordinates. Pans when
    // following and the pointer is near an edge of the screen; does nothing otherwise.
    Q_INVOKABLE void pointerMovedTo(double x, double y);

    // The applied transform: linear part as applied to the item, translation = position.
    QTransform matrix() const;
    double displayedWidth() const;
    double displayedHeight() const;
    // The shared screen's size in pixels as the model gives it (the last valid size when the model has
    // none, or reports one that is not a positive number).
    double sharedScreenWidth() const;
    double sharedScreenHeight() const;
    // The smoothing last asked of the video surface.
    bool smoothingRequested() const { return smoothing_; }

    Q_INVOKABLE void resizeVideoToFitInDevice();
    Q_INVOKABLE void resizeVideoToOriginalSize();
    // The fit ratio: never above 1, 0 becomes 1.
    Q_INVOKABLE double calculateRatio() const;
    // Scales `m` by sx, sy around the point (px, py) of the parent's coordinates and applies it.
    void scaleAroundExternalPoint(QTransform m, double px, double py, double sx, double sy);
    // Ends every subscription and listener (a drag under way included) and lets go of all children.
    // The meeting screen calls it when it is removed.
    void destroy();

signals:
    void videoChanged();
    void pmChanged();
    void tappedStateChanged();
    void gestureZoomActiveChanged();
    // After each recording of the view state into Main's gesture fields.
    void stateRecorded();
    void followPointerChanged();
    // A step of a pan made by following (the meeting screen places the pointer again).
    void followPanned();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent* event) override;
    void touchUngrabEvent() override;
    bool event(QEvent* event) override;

private:
    void onVideoDimensions(const SetVideoDimensionsFromServerEvent& event);
    void pointerPress(const QPointF& pos);
    void pointerMove(const QPointF& pos);
    void pointerRelease(bool onContainer);
    void zoomUpdate(const QPointF& centre, double sx, double sy);
    void zoomEnd();
    void applyMatrix(const QTransform& m);
    void setSize2(double w, double h);
    void setSmoothing(bool on);
    void setTappedState(bool on);
    void setGestureZoomActive(bool on);
    void recordState();
    void onDoubleTapWindowClosed();
    QPointF toParent(const QPointF& scenePos) const;
    void endTouchSequence();
    double modelDimension(const char* name, double fallback) const;
    // the position (translation) that pans as a drag may: the picture's edges at or beyond the screen's
    QPointF clampedPosition(QPointF p) const;
    void followStep();
    void stopFollowPan();

    QPointer<QQuickItem> video_;
    QPointer<QObject> pm_;
    bool pmSet_ = false;
    GestureMatrixTransform* linear_ = nullptr;
    platform::Timer* mouseTimer_ = nullptr;

    double lastX_ = 0; // drag anchor: press point minus position
    double lastY_ = 0;
    bool dragging_ = false;
    bool tappedOnce_ = false;
    bool tappedState_ = false;
    bool gestureZoomActive_ = false;
    bool smoothing_ = false;
    bool destroyed_ = false;
    double lastVideoWidth_ = kDefaultVideoWidth;
    double lastVideoHeight_ = kDefaultVideoHeight;

    // touch: the first finger is the pointer; the first two fingers make the pinch
    int pointerTouchId_ = -1;
    int pinchIds_[2] = {-1, -1};
    double pinchDistance_ = 0;

    bool followPointer_ = false;
    platform::Timer* followTimer_ = nullptr;
    QPointF followFrom_;
    QPointF followTo_;
    int followElapsedMs_ = 0;
};
