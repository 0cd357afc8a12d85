#include "gesture/GestureContainer.h"

#include "Main.h"
#include "control/EventBus.h"
#include "control/event/SetVideoDimensionsFromServerEvent.h"
#include "media/VideoSurface.h"
#include "model/StreamViewerModelLocator.h"
#include "platform/Timer.h"

#include <QMatrix4x4>
#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

// The linear part (scale) of the container's transform; the translation is the item's position.
class GestureMatrixTransform : public QQuickTransform {
public:
    using QQuickTransform::QQuickTransform;
    void setLinear(const QTransform& m) {
        if (m == linear_) return;
        linear_ = m;
        update();
    }
    const QTransform& linear() const { return linear_; }
    void applyTo(QMatrix4x4* matrix) const override {
        if (!linear_.isIdentity()) *matrix *= QMatrix4x4(linear_);
    }

private:
    QTransform linear_;
};

namespace {
// "Fraction cut": toward zero; what is not a number counts as 0.
double cut(double v) {
    return std::isfinite(v) ? std::trunc(v) : 0.0;
}
// Nearest whole number, halves up.
double roundHalfUp(double v) {
    return std::floor(v + 0.5);
}
bool usableDimension(double v) {
    return std::isfinite(v) && v > 0;
}
double stageWidth() {
    return Main::getInstance()->getStageWidth();
}
double stageHeight() {
    return Main::getInstance()->getStageHeight();
}
} // namespace

GestureContainer::GestureContainer(QQuickItem* parent) : QQuickItem(parent) {
    linear_ = new GestureMatrixTransform(this);
    linear_->appendToItem(this);

    // Runs after the model's own listener (default priority), which stores the size first.
    EventBus::getInstance().subscribeAs<SetVideoDimensionsFromServerEvent>(
        SetVideoDimensionsFromServerEvent::EVENT, this,
        [this](SetVideoDimensionsFromServerEvent& e) { onVideoDimensions(e); }, -1);

    mouseTimer_ = new platform::Timer(this);
    mouseTimer_->setSingleShot(true);
    mouseTimer_->setInterval(kDoubleTapMs);
    connect(mouseTimer_, &platform::Timer::timeout, this, &GestureContainer::onDoubleTapWindowClosed);

    followTimer_ = new platform::Timer(this);
    followTimer_->setInterval(kFollowStepMs);
    connect(followTimer_, &platform::Timer::timeout, this, &GestureContainer::followStep);

    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
}

GestureContainer::~GestureContainer() {
    // The bus forgets a destroyed subscriber by itself; leaving explicitly keeps the order obvious.
    EventBus::getInstance().unsubscribeAll(this);
}

void GestureContainer::setVideo(QQuickItem* video) {
    if (video_ == video) return;
    video_ = video;
    if (video_) {
        if (video_->parentItem() != this) video_->setParentItem(this);
        video_->setPosition(QPointF(0, 0));
        video_->setSize(size());
    }
    emit videoChanged();
}

QObject* GestureContainer::pm() const {
    if (pmSet_) return pm_;
    // The current meeting's model; reading it never creates a meeting.
    StreamViewerModelLocator* locator = StreamViewerModelLocator::existingInstance();
    return locator ? locator->mainViewPresentationModel() : nullptr;
}

void GestureContainer::setPm(QObject* pm) {
    if (pmSet_ && pm_ == pm) return;
    pm_ = pm;
    pmSet_ = pm != nullptr;
    emit pmChanged();
}

double GestureContainer::modelDimension(const char* name, double fallback) const {
    if (QObject* model = pm()) {
        const QVariant v = model->property(name);
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok && usableDimension(d)) return d;
    }
    return fallback;
}

double GestureContainer::sharedScreenWidth() const {
    return modelDimension("videoWidthFromServer", lastVideoWidth_);
}
double GestureContainer::sharedScreenHeight() const {
    return modelDimension("videoHeightFromServer", lastVideoHeight_);
}

QTransform GestureContainer::matrix() const {
    const QTransform& l = linear_->linear();
    return QTransform(l.m11(), l.m12(), l.m21(), l.m22(), x(), y());
}

double GestureContainer::displayedWidth() const {
    return width() * linear_->linear().m11();
}
double GestureContainer::displayedHeight() const {
    return height() * linear_->linear().m22();
}

void GestureContainer::applyMatrix(const QTransform& m) {
    linear_->setLinear(QTransform(m.m11(), m.m12(), m.m21(), m.m22(), 0, 0));
    setPosition(QPointF(m.dx(), m.dy()));
}

void GestureContainer::setSize2(double w, double h) {
    setSize(QSizeF(w, h));
}

void GestureContainer::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (video_ && newGeometry.size() != oldGeometry.size()) video_->setSize(newGeometry.size());
}

void GestureContainer::setSmoothing(bool on) {
    smoothing_ = on;
    if (!video_) return;
    if (auto* surface = qobject_cast<media::VideoSurface*>(video_.data()))
        surface->setSmoothing(on);
    else
        video_->setSmooth(on);
}

double GestureContainer::calculateRatio() const {
    const double dw = displayedWidth();
    const double dh = displayedHeight();
    const double vw = sharedScreenWidth();
    const double vh = sharedScreenHeight();
    const double heightRatio = dh < vh ? dh / vh : 1.0;
    const double widthRatio = dw < vw ? dw / vw : 1.0;
    const double ratio = std::min(heightRatio, widthRatio);
    return ratio == 0 ? 1.0 : ratio;
}

void GestureContainer::resizeVideoToOriginalSize() {
    stopFollowPan();
    setSize2(cut(sharedScreenWidth()), cut(sharedScreenHeight()));
    applyMatrix(QTransform());
    setSmoothing(calculateRatio() != 1.0);
}

void GestureContainer::resizeVideoToFitInDevice() {
    resizeVideoToOriginalSize();
    setSize2(cut(stageWidth()), cut(stageHeight()));
    const double r = calculateRatio();
    setSize2(cut(sharedScreenWidth() * r), cut(sharedScreenHeight() * r));
    setPosition(QPointF(0, 0));
    setSmoothing(r != 1.0);
}

void GestureContainer::scaleAroundExternalPoint(QTransform m, double px, double py, double sx, double sy) {
    // Horizontal components (m11, m21, dx) take sx, vertical ones (m12, m22, dy) take sy, with the
    // translation measured from the point: the point under the fingers stays where it is.
    const double dx = (m.dx() - px) * sx + px;
    const double dy = (m.dy() - py) * sy + py;
    m.setMatrix(m.m11() * sx, m.m12() * sy, 0, m.m21() * sx, m.m22() * sy, 0, dx, dy, 1);
    applyMatrix(m);
}

void GestureContainer::onVideoDimensions(const SetVideoDimensionsFromServerEvent& event) {
    if (destroyed_) return;
    // A size that is not a positive number would collapse the picture; keep the last good one.
    if (!usableDimension(event.getWidth()) || !usableDimension(event.getHeight())) return;
    lastVideoWidth_ = event.getWidth();
    lastVideoHeight_ = event.getHeight();
    resizeVideoToOriginalSize();
    resizeVideoToFitInDevice();
    setTappedState(false);
    recordState();
}

void GestureContainer::recordState() {
    Main* main = Main::getInstance();
    main->gestureWidth = width();
    main->gestureHeight = height();
    main->gestureMatrix = matrix();
    main->gestureAreaX = x();
    main->gestureAreaY = y();
    emit stateRecorded();
}

void GestureContainer::setTappedState(bool on) {
    if (tappedState_ == on) return;
    tappedState_ = on;
    emit tappedStateChanged();
}

void GestureContainer::setGestureZoomActive(bool on) {
    if (gestureZoomActive_ == on) return;
    gestureZoomActive_ = on;
    emit gestureZoomActiveChanged();
}

void GestureContainer::onDoubleTapWindowClosed() {
    tappedOnce_ = false;
}

// ---- pointer: drag and double tap ----

void GestureContainer::pointerPress(const QPointF& pos) {
    lastX_ = pos.x() - x();
    lastY_ = pos.y() - y();
    dragging_ = true;
}

void GestureContainer::pointerMove(const QPointF& pos) {
    if (!dragging_) return;
    double dx = std::trunc(pos.x() - lastX_);
    double dy = std::trunc(pos.y() - lastY_);
    const double w = roundHalfUp(displayedWidth());
    const double h = roundHalfUp(displayedHeight());
    const double sw = stageWidth();
    const double sh = stageHeight();
    if (gestureZoomActive_ || !(w > sw || h > sh)) return;
    // Left and top edges stay at or beyond the screen's, right and bottom edges at or inside it.
    if (w < sw || dx >= 0)
        dx = 0;
    else if (dx <= sw - w)
        dx = sw - w;
    if (h < sh || dy >= 0)
        dy = 0;
    else if (dy <= sh - h)
        dy = sh - h;
    // the user takes over: following stays off until it is switched on again
    if (followPointer_ && QPointF(dx, dy) != position()) setFollowPointer(false);
    setPosition(QPointF(dx, dy));
    recordState();
}

void GestureContainer::pointerRelease(bool onContainer) {
    dragging_ = false;
    if (!onContainer) return;
    if (tappedOnce_) {
        mouseTimer_->stop();
        tappedOnce_ = false;
        if (tappedState_)
            resizeVideoToFitInDevice();
        else
            resizeVideoToOriginalSize();
        setTappedState(!tappedState_);
        recordState();
    } else {
        tappedOnce_ = true;
        mouseTimer_->start();
    }
}

// ---- pinch ----

void GestureContainer::zoomUpdate(const QPointF& centre, double sx, double sy) {
    // A factor that is not a positive number would make the transform singular or undefined.
    if (!usableDimension(sx) || !usableDimension(sy)) return;
    setGestureZoomActive(true);
    setSmoothing(true);
    scaleAroundExternalPoint(matrix(), centre.x(), centre.y(), sx, sy);
}

void GestureContainer::zoomEnd() {
    if (!gestureZoomActive_) return;
    setGestureZoomActive(false);
    if (displayedWidth() < stageWidth() && displayedHeight() < stageHeight()) {
        applyMatrix(QTransform());
        resizeVideoToFitInDevice();
        setTappedState(false);
    } else {
        setTappedState(true);
    }
    recordState();
}

// ---- platform input ----

QPointF GestureContainer::toParent(const QPointF& scenePos) const {
    return parentItem() ? parentItem()->mapFromScene(scenePos) : scenePos;
}

void GestureContainer::mousePressEvent(QMouseEvent* event) {
    if (destroyed_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pointerPress(toParent(event->scenePosition()));
    event->accept();
}

void GestureContainer::mouseMoveEvent(QMouseEvent* event) {
    if (destroyed_) return;
    pointerMove(toParent(event->scenePosition()));
}

void GestureContainer::mouseReleaseEvent(QMouseEvent* event) {
    if (destroyed_ || event->button() != Qt::LeftButton) return;
    pointerRelease(contains(event->position()));
}

void GestureContainer::mouseUngrabEvent() {
    dragging_ = false;
}

void GestureContainer::touchEvent(QTouchEvent* event) {
    if (destroyed_) {
        event->ignore();
        return;
    }
    if (event->type() == QEvent::TouchCancel) {
        endTouchSequence();
        return;
    }
    const auto& points = event->points();
    auto find = [&points](int id) -> const QEventPoint* {
        for (const QEventPoint& p : points)
            if (p.id() == id) return &p;
        return nullptr;
    };

    // New fingers: the first is the pointer, the first two make the pinch.
    bool pinchStarted = false;
    for (const QEventPoint& p : points) {
        if (p.state() != QEventPoint::Pressed) continue;
        if (pointerTouchId_ < 0) {
            pointerTouchId_ = p.id();
            pointerPress(toParent(p.scenePosition()));
        }
        if (pinchIds_[0] < 0) {
            pinchIds_[0] = p.id();
        } else if (pinchIds_[1] < 0 && p.id() != pinchIds_[0]) {
            pinchIds_[1] = p.id();
            pinchStarted = true;
            if (const QEventPoint* a = find(pinchIds_[0]))
                pinchDistance_ = QLineF(toParent(a->scenePosition()), toParent(p.scenePosition())).length();
        }
    }

    const QEventPoint* a = pinchIds_[0] >= 0 ? find(pinchIds_[0]) : nullptr;
    const QEventPoint* b = pinchIds_[1] >= 0 ? find(pinchIds_[1]) : nullptr;
    const bool pinchOver = pinchIds_[1] >= 0 && ((a && a->state() == QEventPoint::Released) ||
                                                 (b && b->state() == QEventPoint::Released));
    if (a && b && !pinchOver && !pinchStarted &&
        (a->state() == QEventPoint::Updated || b->state() == QEventPoint::Updated)) {
        const QPointF pa = toParent(a->scenePosition());
        const QPointF pb = toParent(b->scenePosition());
        const double distance = QLineF(pa, pb).length();
        if (pinchDistance_ > 0 && distance > 0) {
            const double factor = distance / pinchDistance_;
            zoomUpdate((pa + pb) / 2, factor, factor);
        }
        if (distance > 0) pinchDistance_ = distance;
    }

    // The pointer finger moves (panning is refused by the rules while a pinch is active).
    if (const QEventPoint* p = pointerTouchId_ >= 0 ? find(pointerTouchId_) : nullptr) {
        if (p->state() == QEventPoint::Updated) pointerMove(toParent(p->scenePosition()));
    }

    if (pinchOver) {
        zoomEnd();
        pinchIds_[0] = pinchIds_[1] = -1;
        pinchDistance_ = 0;
        // A pointer finger still down carries on from where the picture now is, without a jump.
        if (const QEventPoint* p = pointerTouchId_ >= 0 ? find(pointerTouchId_) : nullptr) {
            if (p->state() != QEventPoint::Released) pointerPress(toParent(p->scenePosition()));
        }
    }

    if (const QEventPoint* p = pointerTouchId_ >= 0 ? find(pointerTouchId_) : nullptr) {
        if (p->state() == QEventPoint::Released) {
            pointerTouchId_ = -1;
            pointerRelease(contains(mapFromScene(p->scenePosition())));
        }
    }
    if (event->type() == QEvent::TouchEnd) {
        bool anyDown = false;
        for (const QEventPoint& p : points)
            if (p.state() != QEventPoint::Released) anyDown = true;
        if (!anyDown) {
            pinchIds_[0] = pinchIds_[1] = -1;
            pinchDistance_ = 0;
            pointerTouchId_ = -1;
        }
    }
    // setAccepted (not accept) marks every point, so that the new fingers are grabbed as well
    event->setAccepted(true);
}

void GestureContainer::endTouchSequence() {
    if (gestureZoomActive_) zoomEnd();
    pinchIds_[0] = pinchIds_[1] = -1;
    pinchDistance_ = 0;
    pointerTouchId_ = -1;
    dragging_ = false;
}

void GestureContainer::touchUngrabEvent() {
    endTouchSequence();
}

bool GestureContainer::event(QEvent* e) {
    if (e->type() == QEvent::NativeGesture && !destroyed_) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        switch (g->gestureType()) {
        case Qt::ZoomNativeGesture: {
            // The value is the change of scale since the previous update.
            const double factor = 1.0 + g->value();
            zoomUpdate(toParent(g->scenePosition()), factor, factor);
            e->accept();
            return true;
        }
        case Qt::EndNativeGesture:
            zoomEnd();
            e->accept();
            return true;
        case Qt::BeginNativeGesture:
            e->accept();
            return true;
        default:
            break;
        }
    }
    return QQuickItem::event(e);
}

void GestureContainer::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    stopFollowPan();
    disconnect(followTimer_, nullptr, this, nullptr);
    EventBus::getInstance().unsubscribeAll(this);
    mouseTimer_->stop();
    disconnect(mouseTimer_, nullptr, this, nullptr);
    tappedOnce_ = false;
    dragging_ = false;
    pointerTouchId_ = -1;
    pinchIds_[0] = pinchIds_[1] = -1;
    setGestureZoomActive(false);
    ungrabMouse();
    ungrabTouchPoints();
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptTouchEvents(false);
    const QList<QQuickItem*> children = childItems();
    for (QQuickItem* child : children)
        child->setParentItem(nullptr);
    if (video_) {
        video_ = nullptr;
        emit videoChanged();
    }
}

// ---- following the presenter's pointer ----

void GestureContainer::setFollowPointer(bool on) {
    if (on == followPointer_) return;
    followPointer_ = on;
    if (!on) stopFollowPan();
    emit followPointerChanged();
}

QPointF GestureContainer::clampedPosition(QPointF p) const {
    const double w = displayedWidth();
    const double h = displayedHeight();
    const double sw = stageWidth();
    const double sh = stageHeight();
    p.setX(w > sw ? std::clamp(p.x(), sw - w, 0.0) : 0.0);
    p.setY(h > sh ? std::clamp(p.y(), sh - h, 0.0) : 0.0);
    return p;
}

void GestureContainer::pointerMovedTo(double x, double y) {
    if (!followPointer_ || destroyed_ || !std::isfinite(x) || !std::isfinite(y)) return;
    // the user's own gestures come first
    if (dragging_ || gestureZoomActive_) return;
    const double sw = stageWidth();
    const double sh = stageHeight();
    const double w = displayedWidth();
    const double h = displayedHeight();
    if (!(w > sw || h > sh)) return;
    const QPointF onScreen = matrix().map(QPointF(x, y));
    QPointF target = isFollowPanning() ? followTo_ : position();
    bool pan = false;
    // only along a direction in which the picture is larger than the screen
    if (w > sw && (onScreen.x() < sw * kFollowEdgeShare || onScreen.x() > sw * (1 - kFollowEdgeShare))) {
        target.setX(position().x() + sw / 2 - onScreen.x());
        pan = true;
    }
    if (h > sh && (onScreen.y() < sh * kFollowEdgeShare || onScreen.y() > sh * (1 - kFollowEdgeShare))) {
        target.setY(position().y() + sh / 2 - onScreen.y());
        pan = true;
    }
    if (!pan) return;
    target = clampedPosition(target);
    if (target == position()) return;
    // a new target mid-pan continues from where the view is now
    followFrom_ = position();
    followTo_ = target;
    followElapsedMs_ = 0;
    followTimer_->start();
}

void GestureContainer::followStep() {
    if (dragging_ || gestureZoomActive_ || !followPointer_) {
        stopFollowPan();
        return;
    }
    followElapsedMs_ = std::min(kFollowPanMs, followElapsedMs_ + kFollowStepMs);
    const double t = double(followElapsedMs_) / kFollowPanMs;
    // eased out: quick to start, gentle to stop
    const double k = 1 - std::pow(1 - t, 3);
    // the picture may have been zoomed meanwhile: never past the bounds of a drag
    setPosition(clampedPosition(followFrom_ + (followTo_ - followFrom_) * k));
    recordState();
    emit followPanned();
    if (followElapsedMs_ >= kFollowPanMs) stopFollowPan();
}

void GestureContainer::stopFollowPan() {
    if (followTimer_) followTimer_->stop();
    followFrom_ = followTo_ = position();
    followElapsedMs_ = kFollowPanMs;
}
