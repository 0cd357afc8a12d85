// Draws the application's pictures at build time: `parlivo_make_pictures OUTDIR NAME...` writes each
// NAME (a path such as "assets/mobile/logo-login@2x.png") under OUTDIR. A name with "@2x" is drawn at
// twice the size of the plain one, "-240" at one and a half; the splash pictures have sizes of their
// own. Every picture is plain vector drawing done here, so nothing is taken from elsewhere; table()
// is the one list of what can be drawn.
//
// The profile frames are the square side plus the offset on both sides: 117 + 2 x 8 and 67 + 2 x 6
// design units, which is 133 and 79 pixels at 2x.
// The presenter's pointer is an arrow whose tip sits at (2, 4) of the picture at both sizes: the
// meeting screen places the picture 2 left of and 4 above the pointed point. The chat bubbles and the
// field are drawn to be stretched with fixed corners (9-slice): corner radius 8 at 1x.

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>
#include <map>

namespace {

using Draw = std::function<void(QPainter&, const QRectF&, double scale)>;

struct Art {
    QSizeF size; // at 1x; a half pixel rounds up
    Draw draw;
};

const QColor kNavy(0x0b, 0x1f, 0x35);
const QColor kBlue(0x2c, 0x62, 0x94);
const QColor kSky(0x5d, 0xa9, 0xe9);
const QColor kOrange(0xf2, 0x8c, 0x28);

void panel(QPainter& p, const QRectF& r, double radius, const QColor& top, const QColor& bottom,
           const QColor& border, double borderWidth) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    QPainterPath path;
    const double inset = borderWidth / 2;
    path.addRoundedRect(r.adjusted(inset, inset, -inset, -inset), radius, radius);
    p.fillPath(path, g);
    if (borderWidth > 0) {
        p.setPen(QPen(border, borderWidth));
        p.drawPath(path);
    }
}

// a bar filled top to bottom from one colour to another; stretched sideways by the screens
void bar(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

void wordmark(QPainter& p, const QRectF& r, const QColor& colour, bool withMark) {
    // the mark: two overlapping speech bubbles
    double textLeft = r.left();
    if (withMark) {
        const double d = r.height() * 0.8;
        const QRectF a(r.left(), r.center().y() - d / 2, d, d * 0.78);
        QPainterPath bubble;
        bubble.addRoundedRect(a, d * 0.25, d * 0.25);
        QPolygonF tail;
        tail << QPointF(a.left() + d * 0.2, a.bottom() - 1)
             << QPointF(a.left() + d * 0.15, a.bottom() + d * 0.22)
             << QPointF(a.left() + d * 0.45, a.bottom() - 1);
        bubble.addPolygon(tail);
        p.fillPath(bubble.simplified(), kOrange);
        QPainterPath inner;
        const QRectF b = a.translated(d * 0.32, d * 0.18).adjusted(d * 0.1, d * 0.1, -d * 0.05, -d * 0.05);
        inner.addRoundedRect(b, d * 0.2, d * 0.2);
        p.fillPath(inner, kSky);
        textLeft = r.left() + d * 1.45;
    }
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // as large as the height allows, smaller when the word would not fit the width
    const double room = r.right() - textLeft;
    int px = qMax(6, int(r.height() * 0.62));
    f.setPixelSize(px);
    while (px > 6 && QFontMetricsF(f).horizontalAdvance(QStringLiteral("parlivo")) > room * 0.96)
        f.setPixelSize(--px);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QRectF(textLeft, r.top(), r.right() - textLeft, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("parlivo"));
}

void fieldsArt(QPainter& p, const QRectF& r, int rows, double s) {
    panel(p, r, 10 * s, QColor(0xfd, 0xfd, 0xfd), QColor(0xec, 0xef, 0xf2), QColor(0x9a, 0xa6, 0xb2),
          1.5 * s);
    p.setPen(QPen(QColor(0xc4, 0xcc, 0xd4), 1 * s));
    for (int i = 1; i < rows; ++i) {
        const double y = r.top() + r.height() * i / rows;
        p.drawLine(QPointF(r.left() + 6 * s, y), QPointF(r.right() - 6 * s, y));
    }
}

QColor buttonColour(const QString& name) {
    if (name.startsWith(QLatin1String("Join")) || name == QLatin1String("InfoJoinButton"))
        return QColor(0x3f, 0x9b, 0x3c);
    if (name.startsWith(QLatin1String("SignUp"))) return QColor(0x2f, 0x6f, 0xb3);
    if (name == QLatin1String("InfoLeaveButton") || name == QLatin1String("InfoLogoutButton"))
        return QColor(0xc2, 0x3b, 0x2f);
    if (name == QLatin1String("SignupBackButton")) return QColor(0x33, 0x3d, 0x48);
    return QColor(0x6c, 0x74, 0x7d); // the alert and cancel buttons
}

void button(QPainter& p, const QRectF& r, double s, const QString& name, bool down) {
    QColor c = buttonColour(name);
    if (down) c = c.darker(135);
    panel(p, r, r.height() * 0.22, c.lighter(130), c, c.darker(150), 1.5 * s);
    // a soft highlight on the upper half
    QPainterPath gloss;
    gloss.addRoundedRect(r.adjusted(3 * s, 3 * s, -3 * s, -r.height() / 2), r.height() * 0.18,
                         r.height() * 0.18);
    p.fillPath(gloss, QColor(255, 255, 255, down ? 18 : 40));
}

void tabIcon(QPainter& p, const QRectF& r, double s, const QString& kind, bool selected) {
    const QColor c = selected ? QColor(0xff, 0xff, 0xff) : QColor(0x8d, 0x8d, 0x8d);
    p.setPen(QPen(c, 2.5 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF a = r.adjusted(4 * s, 4 * s, -4 * s, -4 * s);
    if (kind == QLatin1String("info")) {
        p.drawEllipse(a);
        p.setBrush(c);
        p.drawEllipse(QPointF(a.center().x(), a.top() + a.height() * 0.28), 1.6 * s, 1.6 * s);
        p.drawLine(QPointF(a.center().x(), a.top() + a.height() * 0.45),
                   QPointF(a.center().x(), a.bottom() - a.height() * 0.2));
    } else if (kind == QLatin1String("meeting")) {
        const QRectF screen(a.left(), a.top() + a.height() * 0.1, a.width(), a.height() * 0.62);
        p.drawRoundedRect(screen, 2 * s, 2 * s);
        p.drawLine(QPointF(a.center().x(), screen.bottom()),
                   QPointF(a.center().x(), a.bottom() - a.height() * 0.08));
        p.drawLine(QPointF(a.left() + a.width() * 0.25, a.bottom() - a.height() * 0.08),
                   QPointF(a.right() - a.width() * 0.25, a.bottom() - a.height() * 0.08));
    } else if (kind == QLatin1String("participant")) {
        p.drawEllipse(QRectF(a.center().x() - a.width() * 0.18, a.top(), a.width() * 0.36, a.width() * 0.36));
        QPainterPath body;
        body.moveTo(a.left() + a.width() * 0.1, a.bottom());
        body.quadTo(a.center().x(), a.top() + a.height() * 0.25, a.right() - a.width() * 0.1, a.bottom());
        p.drawPath(body);
    } else { // chat
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(a.left(), a.top() + a.height() * 0.08, a.width(), a.height() * 0.66),
                              5 * s, 5 * s);
        p.drawPath(bubble);
        p.drawLine(QPointF(a.left() + a.width() * 0.25, a.top() + a.height() * 0.74),
                   QPointF(a.left() + a.width() * 0.18, a.bottom()));
    }
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x5d, 0xa9, 0xe9, 70));
        p.drawEllipse(r.adjusted(1 * s, 1 * s, -1 * s, -1 * s));
    }
}

void splash(QPainter& p, const QRectF& r) {
    QRadialGradient g(r.center(), qMax(r.width(), r.height()) * 0.7);
    g.setColorAt(0, kBlue);
    g.setColorAt(50 / 255.0, kBlue);
    g.setColorAt(1, kNavy);
    p.fillRect(r, g);
    const double w = qMin(r.width(), r.height()) * 0.6;
    wordmark(p, QRectF(r.center().x() - w / 2, r.center().y() - w * 0.14, w, w * 0.28), Qt::white, true);
}

// ---- the info and participants screens ----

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

// ---- the meeting and chat screens ----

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

void bubble(QPainter& p, const QRectF& r, double s, const QColor& top, const QColor& bottom,
            const QColor& edge) {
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

std::map<QString, Art> table() {
    std::map<QString, Art> t;
    auto add = [&t](const QString& base, QSizeF size, Draw draw) { t[base] = Art{size, std::move(draw)}; };

    add("assets/mobile/logo-login", {240, 70},
        [](QPainter& p, const QRectF& r, double) { wordmark(p, r, Qt::white, true); });
    add("assets/mobile/ipad-login-logo", {360, 100},
        [](QPainter& p, const QRectF& r, double) { wordmark(p, r, Qt::white, true); });
    add("assets/mobile/login-assets/signup-logo", {200, 60},
        [](QPainter& p, const QRectF& r, double) { wordmark(p, r, Qt::white, true); });
    add("assets/mobile/action-bar-logo", {110, 30},
        [](QPainter& p, const QRectF& r, double) { wordmark(p, r, Qt::white, true); });
    add("assets/mobile/login-fields", {280, 90},
        [](QPainter& p, const QRectF& r, double s) { fieldsArt(p, r, 2, s); });
    add("assets/mobile/ipad-login-fields", {400, 120},
        [](QPainter& p, const QRectF& r, double s) { fieldsArt(p, r, 2, s); });
    add("assets/mobile/login-assets/signup-field-double", {280, 90},
        [](QPainter& p, const QRectF& r, double s) { fieldsArt(p, r, 2, s); });
    add("assets/mobile/login-assets/signup-field-single", {280, 45},
        [](QPainter& p, const QRectF& r, double s) { fieldsArt(p, r, 1, s); });
    add("assets/mobile/bg-disconnect-icon", {100, 100}, [](QPainter& p, const QRectF& r, double s) {
        // a broken link: two rounded links pulled apart
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 7 * s, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.save();
        p.translate(r.center());
        p.rotate(-45);
        const double w = r.width() * 0.32, h = r.height() * 0.2;
        p.drawRoundedRect(QRectF(-w - 6 * s, -h / 2, w, h), h / 2, h / 2);
        p.drawRoundedRect(QRectF(6 * s, -h / 2, w, h), h / 2, h / 2);
        p.restore();
        p.setPen(QPen(QColor(0xff, 0xd4, 0x5a), 4 * s, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.center().x() - 6 * s, r.top() + 14 * s),
                   QPointF(r.center().x() - 2 * s, r.top() + 28 * s));
        p.drawLine(QPointF(r.center().x() + 6 * s, r.bottom() - 14 * s),
                   QPointF(r.center().x() + 2 * s, r.bottom() - 28 * s));
    });
    add("assets/mobile/ipad-confirmation-panel", {286, 146}, [](QPainter& p, const QRectF& r, double s) {
        panel(p, r, 12 * s, QColor(0x3a, 0x4a, 0x5c), QColor(0x1c, 0x27, 0x33), QColor(0xcf, 0xd8, 0xe1),
              2 * s);
    });
    add("assets/mobile/login-error-panel-arrow", {20, 14}, [](QPainter& p, const QRectF& r, double) {
        QPolygonF tri;
        tri << QPointF(r.left(), r.bottom()) << QPointF(r.center().x(), r.top())
            << QPointF(r.right(), r.bottom());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xb3, 0x30, 0x25));
        p.drawPolygon(tri);
    });
    add("assets/mobile/login-error-panel", {60, 60}, [](QPainter& p, const QRectF& r, double s) {
        panel(p, r, 12 * s, QColor(0xb3, 0x30, 0x25), QColor(0xb3, 0x30, 0x25), QColor(0xf0, 0xa0, 0x98),
              1.5 * s);
    });
    for (const char* name :
         {"assets/mobile/alert-panel", "assets/mobile/cancel-popup-panel", "assets/mobile/ipad-signup-panel"})
        add(name, {60, 60}, [](QPainter& p, const QRectF& r, double s) {
            // flat: these stretch as nine pieces, where a gradient would band
            panel(p, r, 14 * s, QColor(0x2b, 0x38, 0x47), QColor(0x2b, 0x38, 0x47), QColor(0xd0, 0xd9, 0xe2),
                  2 * s);
        });
    add("assets/mobile/info-audio-selector-bg", {60, 60}, [](QPainter& p, const QRectF& r, double s) {
        panel(p, r, 10 * s, QColor(0x1f, 0x30, 0x42), QColor(0x1f, 0x30, 0x42), QColor(0x4b, 0x63, 0x7c),
              1 * s);
    });
    add("assets/mobile/action-bar", {16, 44}, [](QPainter& p, const QRectF& r, double) {
        bar(p, r, QColor(0x3b, 0x48, 0x55), QColor(0x14, 0x1a, 0x21));
    });
    add("assets/mobile/signup-action-bar", {16, 44}, [](QPainter& p, const QRectF& r, double) {
        bar(p, r, QColor(0x3a, 0x7a, 0xbd), QColor(0x1d, 0x46, 0x74));
    });
    add("assets/mobile/tabs/tab-up", {16, 49}, [](QPainter& p, const QRectF& r, double) {
        bar(p, r, QColor(0x2c, 0x2c, 0x2c), QColor(0x12, 0x12, 0x12));
    });
    add("assets/mobile/tabs/tab-selected", {16, 49}, [](QPainter& p, const QRectF& r, double) {
        bar(p, r, QColor(0x48, 0x58, 0x69), QColor(0x24, 0x2e, 0x39));
    });
    for (const char* kind : {"info", "meeting", "participant", "chat"})
        for (const bool selected : {false, true}) {
            const QString k = QString::fromLatin1(kind);
            add(QStringLiteral("assets/mobile/tabs/%1-%2").arg(k, selected ? "selected" : "up"), {32, 32},
                [k, selected](QPainter& p, const QRectF& r, double s) { tabIcon(p, r, s, k, selected); });
        }
    const std::map<QString, QSize> buttonSizes{
        {"JoinButton", {281, 44}},       {"JoinButtonIPad", {300, 50}},        {"SignUpButton", {281, 44}},
        {"SignUpButtonIPad", {300, 50}}, {"AlertPanelButtonIPad", {120, 40}},  {"SignupBackButton", {70, 30}},
        {"JoinButtonSPage", {281, 44}},  {"InfoJoinButton", {281, 44}},        {"InfoLeaveButton", {281, 44}},
        {"InfoLogoutButton", {130, 40}}, {"InfoLogoutCancelButton", {130, 40}}};
    for (const auto& [name, size] : buttonSizes)
        for (const bool down : {false, true})
            add(QStringLiteral("assets/mobile/buttons/%1-%2").arg(name, down ? "down" : "up"), size,
                [name = name, down](QPainter& p, const QRectF& r, double s) { button(p, r, s, name, down); });
    for (const char* name : {"ChatButton", "ContactsButton", "InfoButton"})
        for (const bool down : {false, true}) {
            const QString n = QString::fromLatin1(name);
            add(QStringLiteral("assets/mobile/callout/%1-%2").arg(n, down ? "down" : "up"), {44, 44},
                [n, down](QPainter& p, const QRectF& r, double s) {
                    button(p, r, s, QStringLiteral("callout"), down);
                    const QString kind = n == QLatin1String("ChatButton")       ? "chat"
                                         : n == QLatin1String("ContactsButton") ? "participant"
                                                                                : "info";
                    tabIcon(p, r.adjusted(6 * s, 6 * s, -6 * s, -6 * s), s, kind, true);
                });
        }
    // the info and participants screens
    for (const bool small : {false, true})
        for (const bool blank : {false, true}) {
            const QString name = QStringLiteral("assets/mobile/profile-%1%2")
                                     .arg(blank ? "blank" : "default", small ? "-sm" : "");
            const double side = small ? 39.5 : 66.5;
            const double offset = small ? 3 : 4;
            add(name, {side, side}, [blank, offset](QPainter& p, const QRectF& r, double s) {
                frame(p, r, s);
                const QRectF square = r.adjusted(offset * s, offset * s, -offset * s, -offset * s);
                if (blank)
                    p.fillRect(square, QColor(0xe9, 0xec, 0xef));
                else
                    silhouette(p, square);
            });
        }
    add("assets/mobile/participant-bar", {320, 23}, [](QPainter& p, const QRectF& r, double s) {
        bar(p, r, QColor(0x3a, 0x5f, 0x86), QColor(0x1d, 0x36, 0x50));
        p.fillRect(QRectF(0, r.bottom() - s, r.width(), s), QColor(0x0d, 0x1b, 0x29));
    });
    // the meeting and chat screens
    add("assets/mobile/meeting/pointer", {18, 27},
        [](QPainter& p, const QRectF&, double s) { pointer(p, s); });
    add("assets/mobile/chat/bubble-host", {40, 40}, [](QPainter& p, const QRectF& r, double s) {
        bubble(p, r, s, QColor(0xff, 0xf1, 0xc7), QColor(0xfb, 0xdd, 0x8a), QColor(0xc8, 0x9b, 0x32));
    });
    add("assets/mobile/chat/bubble-participant", {40, 40}, [](QPainter& p, const QRectF& r, double s) {
        bubble(p, r, s, QColor(0xff, 0xff, 0xff), QColor(0xe2, 0xea, 0xf2), QColor(0x93, 0xa6, 0xb9));
    });
    add("assets/mobile/chat/chat-input", {40, 30},
        [](QPainter& p, const QRectF& r, double s) { field(p, r, s); });
    return t;
}

// The splash pictures: full-screen sizes per device class and orientation.
const std::map<QString, QSize>& splashSizes() {
    static const std::map<QString, QSize> s{{"assets/splash/splash-phone-portrait.png", {320, 568}},
                                            {"assets/splash/splash-phone-portrait-240.png", {480, 854}},
                                            {"assets/splash/splash-phone-portrait@2x.png", {750, 1334}},
                                            {"assets/splash/splash-phone-landscape.png", {568, 320}},
                                            {"assets/splash/splash-phone-landscape@2x.png", {1334, 750}},
                                            {"assets/splash/splash-ipad-portrait.png", {768, 1024}},
                                            {"assets/splash/splash-ipad-landscape.png", {1024, 768}},
                                            {"assets/splash/splash-ipad-portrait@2x.png", {1536, 2048}},
                                            {"assets/splash/splash-ipad-landscape@2x.png", {2048, 1536}}};
    return s;
}

bool render(const QString& outDir, const QString& name) {
    QImage image;
    if (const auto it = splashSizes().find(name); it != splashSizes().end()) {
        image = QImage(it->second, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        splash(p, QRectF(QPointF(0, 0), QSizeF(it->second)));
    } else {
        QString base = name;
        if (!base.endsWith(QLatin1String(".png"))) return false;
        base.chop(4);
        double scale = 1;
        if (base.endsWith(QLatin1String("@2x"))) {
            scale = 2;
            base.chop(3);
        } else if (base.endsWith(QLatin1String("-240"))) {
            scale = 1.5;
            base.chop(4);
        }
        static const std::map<QString, Art> arts = table();
        const auto art = arts.find(base);
        if (art == arts.end()) return false;
        const QSize size(qRound(art->second.size.width() * scale), qRound(art->second.size.height() * scale));
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        art->second.draw(p, QRectF(QPointF(0, 0), QSizeF(size)), scale);
    }
    const QString path = outDir + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "PNG");
}

} // namespace

int main(int argc, char** argv) {
    // text needs fonts, fonts need an application; no display is used
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: parlivo_make_pictures OUTDIR NAME...\n");
        return 2;
    }
    int failures = 0;
    for (int i = 2; i < args.size(); ++i)
        if (!render(args[1], args[i])) {
            std::fprintf(stderr, "parlivo_make_pictures: cannot draw %s\n", qPrintable(args[i]));
            ++failures;
        }
    return failures == 0 ? 0 : 1;
}
