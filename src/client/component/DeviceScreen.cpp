#include "component/DeviceScreen.h"

#include "platform/DeviceInfo.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

double DeviceScreen::fitScale(const QSizeF& devicePixels, const QSizeF& available) {
    if (devicePixels.isEmpty() || available.isEmpty()) return 1;
    return std::min(
        {1.0, available.width() / devicePixels.width(), available.height() / devicePixels.height()});
}

namespace {

// The controls' overlay of pop-overs spans the window in its own units; under the scaled content it
// must span the logical screen, or a pop-over placed to stay on screen would reach past the window.
void fitOverlays(QQuickWindow* window) {
    QQuickItem* content = window->contentItem(); // none while the window goes
    if (!content || content->scale() <= 0) return;
    const double scale = content->scale();
    const QSizeF logical(window->width() / scale, window->height() / scale);
    for (QQuickItem* child : content->childItems())
        if (child->inherits("QQuickOverlay") && child->size() != logical) {
            child->setSize(logical);
            if (!child->property("parlivoFitted").toBool()) {
                child->setProperty("parlivoFitted", true);
                // it follows the window again on its own; put it back each time
                QObject::connect(child, &QQuickItem::widthChanged, window, [window] { fitOverlays(window); });
                QObject::connect(child, &QQuickItem::heightChanged, window,
                                 [window] { fitOverlays(window); });
            }
        }
}

} // namespace

double DeviceScreen::present(QQuickWindow* window, QQuickItem* root, double fit) {
    if (!window) return 1;
    const platform::DeviceInfo& info = platform::DeviceInfo::instance();
    const QSizeF logical = info.screenSize();
    const double scale = info.devicePixelRatio() * (fit > 0 ? fit : 1);
    QQuickItem* content = window->contentItem();
    content->setTransformOrigin(QQuickItem::TopLeft);
    content->setScale(scale);
    if (root) root->setSize(logical);
    if (!window->property("parlivoFitsOverlays").toBool()) {
        window->setProperty("parlivoFitsOverlays", true);
        // after the overlay's own following of the window's size
        QObject::connect(window, &QWindow::widthChanged, window, [window] { fitOverlays(window); });
        QObject::connect(window, &QWindow::heightChanged, window, [window] { fitOverlays(window); });
        // the overlay is made with the first pop-over, at the window's size (queued: it is told while
        // it is still being made)
        QObject::connect(
            window->contentItem(), &QQuickItem::childrenChanged, window, [window] { fitOverlays(window); },
            Qt::QueuedConnection);
    }
    window->resize(
        QSize(int(std::lround(logical.width() * scale)), int(std::lround(logical.height() * scale))));
    fitOverlays(window);
    return scale;
}
