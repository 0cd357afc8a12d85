#include "Pictures.h"

#include <QPainter>
#include <QSet>

namespace testsupport {

QByteArray screenVideoKeyFrame(const QImage& source, int blockWidth, int blockHeight) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    Q_ASSERT(w % blockWidth == 0 && h % blockHeight == 0 && blockWidth % 16 == 0 && blockHeight % 16 == 0);
    QByteArray out;
    out.append(char(0x13)); // key frame, codec 3 (screen video)
    const auto put16 = [&out](quint16 v) {
        out.append(char(v >> 8));
        out.append(char(v & 0xff));
    };
    put16(quint16(((blockWidth / 16 - 1) << 12) | w));
    put16(quint16(((blockHeight / 16 - 1) << 12) | h));
    // block rows from the bottom of the picture up, each block's rows bottom-up
    for (int by = 0; by < h / blockHeight; ++by) {
        for (int bx = 0; bx < w / blockWidth; ++bx) {
            QByteArray pixels;
            pixels.reserve(blockWidth * blockHeight * 3);
            for (int row = 0; row < blockHeight; ++row) {
                const int y = h - 1 - (by * blockHeight + row);
                const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = bx * blockWidth; x < (bx + 1) * blockWidth; ++x) {
                    pixels.append(char(qBlue(line[x])));
                    pixels.append(char(qGreen(line[x])));
                    pixels.append(char(qRed(line[x])));
                }
            }
            const QByteArray zlib = qCompress(pixels).mid(4); // without Qt's length prefix
            put16(quint16(zlib.size()));
            out.append(zlib);
        }
    }
    return out;
}

QImage slide(const QSize& size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const int w = size.width();
    const int h = size.height();
    const int bar = h / 8;
    p.fillRect(QRect(0, 0, w, bar), QColor(0x1f, 0x3a, 0x5a));
    p.setPen(Qt::white);
    QFont f;
    f.setPixelSize(bar / 2);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(bar / 2, 0, w - bar, bar), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Quarterly review"));
    const int gap = h / 20;
    const int pw = (w - 3 * gap) / 2;
    const int ph = (h - bar - 3 * gap) / 2;
    p.fillRect(QRect(gap, bar + gap, pw, ph), QColor(220, 30, 30));
    p.fillRect(QRect(2 * gap + pw, bar + gap, pw, ph), QColor(30, 170, 60));
    p.fillRect(QRect(gap, bar + 2 * gap + ph, pw, ph), QColor(30, 60, 210));
    p.fillRect(QRect(2 * gap + pw, bar + 2 * gap + ph, pw, ph), QColor(240, 200, 20));
    return img;
}

QColor meanColour(const QImage& image, const QPoint& centre, int radius) {
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            if (!image.rect().contains(x, y)) continue;
            const QRgb c = image.pixel(x, y);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

int distinctColours(const QImage& image, int step) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += step)
        for (int x = 0; x < image.width(); x += step)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

} // namespace testsupport
