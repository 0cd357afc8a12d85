// Draws the pictures of the meeting and chat screens at build time:
// `parlivo_make_meeting_chat_assets OUTDIR NAME...` writes each NAME (such as
// "assets/mobile/chat/bubble-host@2x.png") under OUTDIR; "@2x" is drawn at twice the plain size.
//
// The presenter's pointer is an arrow whose tip sits at (2, 4) of the picture at both sizes: the
// meeting screen places the picture 2 left of and 4 above the pointed point. The chat bubbles and the
// field are drawn to be stretched with fixed corners (9-slice): corner radius 8 at 1x.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

void pointer(QPainter& p, double s) {
    // tip at (2, 4): the outline's first point
    QPainterPath arrow;
    const QPointF tip(2, 4);
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(0, 17 * s));
    arrow.lineTo(tip + QPointF(4.5 * s, 13 * s));
    arrow.lineTo(tip + QPointF(7.5 * s, 20 * s));
    arrow.lineTo(tip + QPointF(10.5 * s, 18.7 * s));
    arrow.lineTo(tip + QPointF(7.6 * s, 11.8 * s));
    arrow.lineTo(tip + QPointF(13 * s, 11.8 * s));
    arrow.closeSubpath();
    p.setPen(QPen(Qt::white, 1.4 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0x14, 0x14, 0x14));
    p.drawPath(arrow);
}

void bubble(QPainter& p, const QRectF& r, double s, const QColor& top, const QColor& bottom, const QColor& edge) {
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0.5 * s, 0.5 * s, -0.5 * s, -1.5 * s), 8 * s, 8 * s);
    // a soft shadow under the bubble
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawPath(path.translated(0, 1 * s));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(QPen(edge, 1 * s));
    p.drawPath(path);
}

void field(QPainter& p, const QRectF& r, double s) {
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0.5 * s, 0.5 * s, -0.5 * s, -0.5 * s), 8 * s, 8 * s);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xe9, 0xec, 0xef));
    g.setColorAt(0.2, Qt::white);
    g.setColorAt(1, Qt::white);
    p.setBrush(g);
    p.setPen(QPen(QColor(0x7d, 0x8a, 0x97), 1 * s));
    p.drawPath(path);
}

bool render(const QString& outDir, const QString& name) {
    const bool twoX = name.contains(QLatin1String("@2x"));
    const double s = twoX ? 2.0 : 1.0;
    const QString base = QFileInfo(name).completeBaseName().remove(QLatin1String("@2x"));
    QSize size;
    if (base == QLatin1String("pointer"))
        size = QSize(int(18 * s), int(27 * s));
    else if (base == QLatin1String("bubble-host") || base == QLatin1String("bubble-participant"))
        size = QSize(int(40 * s), int(40 * s));
    else if (base == QLatin1String("chat-input"))
        size = QSize(int(40 * s), int(30 * s));
    else
        return false;

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(QPointF(0, 0), QSizeF(size));
        if (base == QLatin1String("pointer"))
            pointer(p, s);
        else if (base == QLatin1String("bubble-host"))
            bubble(p, r, s, QColor(0xff, 0xf1, 0xc7), QColor(0xfb, 0xdd, 0x8a), QColor(0xc8, 0x9b, 0x32));
        else if (base == QLatin1String("bubble-participant"))
            bubble(p, r, s, QColor(0xff, 0xff, 0xff), QColor(0xe2, 0xea, 0xf2), QColor(0x93, 0xa6, 0xb9));
        else
            field(p, r, s);
    }
    const QString path = QDir(outDir).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: parlivo_make_meeting_chat_assets OUTDIR NAME...\n");
        return 2;
    }
    int failures = 0;
    for (int i = 2; i < args.size(); ++i)
        if (!render(args[1], args[i])) {
            std::fprintf(stderr, "parlivo_make_meeting_chat_assets: cannot draw %s\n", qPrintable(args[i]));
            ++failures;
        }
    return failures == 0 ? 0 : 1;
}
