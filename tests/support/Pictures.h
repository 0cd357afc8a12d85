#pragma once
// Pictures the screen tests know: screen video (FLV codec 3) key frames of an image, a "slide" with
// panels of known colours, and measures of what a screen drew.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>

namespace testsupport {

// A key frame of screen video v1 showing `image` (its size must be a multiple of the block size):
// blocks from the bottom-left, rows bottom-up, BGR, each block zlib-compressed.
QByteArray screenVideoKeyFrame(const QImage& image, int blockWidth = 64, int blockHeight = 32);
// A shared "slide": four solid panels (red top left, green top right, blue bottom left, yellow bottom
// right) on white, with a title bar across the top.
QImage slide(const QSize& size);
// Mean colour of a square around a point of an image.
QColor meanColour(const QImage& image, const QPoint& centre, int radius = 4);
bool near(const QColor& a, const QColor& b, int tolerance = 40);
// Pixel colours of an image (every `step`th pixel): a screen that drew nothing has one.
int distinctColours(const QImage& image, int step = 4);

} // namespace testsupport
