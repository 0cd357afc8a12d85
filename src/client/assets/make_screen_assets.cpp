// Draws the pictures of the info and participants screens at build time:
// `parlivo_make_screen_assets OUTDIR NAME...` writes each NAME (such as
// "assets/mobile/profile-default@2x.png") under OUTDIR. "@2x" is drawn at twice the plain size. The
// profile frames are the square side plus the offset on both sides: 117 + 2 x 8 and 67 + 2 x 6 design
// units, which is 133 and 79 pixels at 2x.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

void frame(QPainter& p, const QRectF& r, double s) {
    QPainterPath outer;
    outer.addRoundedRect(r.adjusted(0.5 * s, 0.5 * s, -0.5 * s, -0.5 * s), 5 * s, 5 * s);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xfa, 0xfb, 0xfc));
    g.setColorAt(1, QColor(0xd9, 0xde, 0xe3));
    p.fillPath(outer, g);
    p.setPen(QPen(QColor(0x8a, 0x96, 0xa3), 1 * s));
    p.drawPath(outer);
}

// a head-and-shoulders silhouette on a light square, inside the frame's offset
void silhouette(QPainter& p, const QRectF& square) {
    p.fillRect(square, QColor(0xc9, 0xd1, 0xd9));
    const double w = square.width();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8d, 0x9a, 0xa8));
    p.drawEllipse(QPointF(square.center().x(), square.top() + w * 0.38), w * 0.19, w * 0.21);
    QPainterPath body;
    body.moveTo(square.left() + w * 0.14, square.bottom());
    body.cubicTo(square.left() + w * 0.16, square.top() + w * 0.62, square.right() - w * 0.16,
                 square.top() + w * 0.62, square.right() - w * 0.14, square.bottom());
    body.closeSubpath();
    p.drawPath(body);
}

bool render(const QString& outDir, const QString& name) {
    const bool twoX = name.contains(QLatin1String("@2x"));
    const double s = twoX ? 2.0 : 1.0;
    const QString base = QFileInfo(name).completeBaseName().remove(QLatin1String("@2x"));
    QSize size;
    double offset = 0;
    if (base == QLatin1String("profile-default") || base == QLatin1String("profile-blank")) {
        size = QSize(qRound(66.5 * s), qRound(66.5 * s));
        offset = 4 * s;
    } else if (base == QLatin1String("profile-default-sm") || base == QLatin1String("profile-blank-sm")) {
        size = QSize(qRound(39.5 * s), qRound(39.5 * s));
        offset = 3 * s;
    } else if (base == QLatin1String("participant-bar")) {
        size = QSize(int(320 * s), int(23 * s));
    } else {
        return false;
    }
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(QPointF(0, 0), QSizeF(size));
        if (base == QLatin1String("participant-bar")) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, QColor(0x3a, 0x5f, 0x86));
            g.setColorAt(1, QColor(0x1d, 0x36, 0x50));
            p.fillRect(r, g);
            p.fillRect(QRectF(0, r.bottom() - s, r.width(), s), QColor(0x0d, 0x1b, 0x29));
        } else {
            frame(p, r, s);
            const QRectF square = r.adjusted(offset, offset, -offset, -offset);
            if (base.startsWith(QLatin1String("profile-default")))
                silhouette(p, square);
            else
                p.fillRect(square, QColor(0xe9, 0xec, 0xef));
        }
    }
    const QString path = QDir(outDir).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return img.save(path, "PNG");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: parlivo_make_screen_assets OUTDIR NAME...\n");
        return 2;
    }
    int failures = 0;
    for (int i = 2; i < args.size(); ++i)
        if (!render(args[1], args[i])) {
            std::fprintf(stderr, "parlivo_make_screen_assets: cannot draw %s\n", qPrintable(args[i]));
            ++failures;
        }
    return failures == 0 ? 0 : 1;
}
