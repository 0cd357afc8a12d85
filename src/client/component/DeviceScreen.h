#pragma once
// Shows the emulated device's screen in a window. Screens are laid out in logical units; the window
// draws them at the device's pixel ratio (2 on the high-density tablet) times a fit factor that shrinks
// a device taller or wider than the desktop screen it opens on, keeping the aspect. Pop-ups, which open
// on the window's content item, are scaled with everything else.

#include <QSizeF>

class QQuickItem;
class QQuickWindow;

class DeviceScreen {
public:
    // The factor that shows `devicePixels` whole within `available`, keeping the aspect; never above 1.
    static double fitScale(const QSizeF& devicePixels, const QSizeF& available);
    // Sizes `root` (the window's content, a plain QQuickWindow's: a QQuickView would size it from the
    // window again) to the device's screen in logical units and the window to that in device pixels
    // times `fit`, with the window's content drawn at that scale. Returns that scale.
    static double present(QQuickWindow* window, QQuickItem* root, double fit = 1);
};
