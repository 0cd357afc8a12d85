// parlivo-demo-slides OUTDIR: draws the demo presentation with QPainter and the system's fonts, six
// slides at 1280x800 (slide-1.png ... slide-6.png: a title, an agenda, a bar chart, a line chart, a code
// listing and a closing slide) and titles.txt, one spoken title a line, for the conference audio.

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cstdio>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
const QColor kInk(0x1d, 0x2a, 0x3a);
const QColor kAccent(0xf2, 0x8c, 0x28);
const QColor kBlue(0x2f, 0x6f, 0xc0);
const QColor kPaper(0xfa, 0xfa, 0xf7);

QFont font(int pixelSize, bool bold = false, bool mono = false) {
    QFont f =
        mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// The frame every slide shares: paper, a title with an accent bar, the slide number.
void frame(QPainter& p, const QString& title, int number) {
    p.fillRect(0, 0, kWidth, kHeight, kPaper);
    p.fillRect(0, 0, kWidth, 12, kBlue);
    p.fillRect(80, 150, 120, 6, kAccent);
    p.setPen(kInk);
    p.setFont(font(56, true));
    p.drawText(QRect(80, 50, kWidth - 160, 90), Qt::AlignLeft | Qt::AlignBottom, title);
    p.setFont(font(22));
    p.setPen(QColor(0x80, 0x88, 0x90));
    p.drawText(QRect(80, kHeight - 60, kWidth - 160, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Parlivo demo meeting"));
    p.drawText(QRect(80, kHeight - 60, kWidth - 160, 40), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("%1 / 6").arg(number));
}

void bullets(QPainter& p, const QStringList& lines, int top) {
    p.setFont(font(36));
    int y = top;
    for (const QString& line : lines) {
        p.setBrush(kAccent);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(100, y + 24), 9, 9);
        p.setPen(kInk);
        p.drawText(QRect(130, y, kWidth - 220, 50), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += 78;
    }
}

void titleSlide(QPainter& p) {
    p.fillRect(0, 0, kWidth, kHeight, kInk);
    p.fillRect(0, kHeight / 2 + 90, kWidth, 8, kAccent);
    p.setPen(Qt::white);
    p.setFont(font(84, true));
    p.drawText(QRect(0, 200, kWidth, 140), Qt::AlignCenter, QStringLiteral("Quarterly Product Review"));
    p.setFont(font(40));
    p.drawText(QRect(0, 350, kWidth, 70), Qt::AlignCenter, QStringLiteral("Parlivo Mobile, third quarter"));
    p.setFont(font(30));
    p.setPen(QColor(0xc8, 0xd2, 0xdc));
    p.drawText(QRect(0, 560, kWidth, 60), Qt::AlignCenter, QStringLiteral("Dana Host, product team"));
}

void agendaSlide(QPainter& p) {
    frame(p, QStringLiteral("Agenda"), 2);
    bullets(p,
            {QStringLiteral("Where our attendees joined from"), QStringLiteral("Minutes spent in meetings"),
             QStringLiteral("Joining a meeting in four lines of code"),
             QStringLiteral("What comes next quarter"), QStringLiteral("Your questions")},
            210);
}

void barChartSlide(QPainter& p) {
    frame(p, QStringLiteral("Attendees by platform"), 3);
    const QStringList labels{QStringLiteral("Phones"), QStringLiteral("Tablets"), QStringLiteral("Desktop"),
                             QStringLiteral("Phone line")};
    const QList<int> values{4200, 2600, 1900, 700};
    const QRect plot(160, 210, 980, 460);
    p.setPen(QPen(kInk, 3));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    p.setFont(font(22));
    for (int tick = 0; tick <= 5000; tick += 1000) {
        const int y = plot.bottom() - tick * plot.height() / 5000;
        p.setPen(QPen(QColor(0xd0, 0xd4, 0xd8), 1, Qt::DashLine));
        if (tick) p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(kInk);
        p.drawText(QRect(plot.left() - 110, y - 15, 95, 30), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(tick));
    }
    const int slot = plot.width() / int(values.size());
    for (int i = 0; i < values.size(); ++i) {
        const int h = values[i] * plot.height() / 5000;
        const QRect bar(plot.left() + i * slot + slot / 5, plot.bottom() - h, slot * 3 / 5, h);
        p.fillRect(bar, i == 0 ? kAccent : kBlue);
        p.setPen(kInk);
        p.setFont(font(26, true));
        p.drawText(QRect(bar.left() - 20, bar.top() - 40, bar.width() + 40, 34), Qt::AlignCenter,
                   QString::number(values[i]));
        p.setFont(font(26));
        p.drawText(QRect(plot.left() + i * slot, plot.bottom() + 10, slot, 40), Qt::AlignCenter, labels[i]);
    }
}

void lineChartSlide(QPainter& p) {
    frame(p, QStringLiteral("Minutes in meetings"), 4);
    const QRect plot(160, 210, 980, 440);
    const QList<double> weeks{12, 14, 13, 17, 19, 18, 23, 26, 25, 29, 33, 36};
    p.setPen(QPen(kInk, 3));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    p.setFont(font(22));
    for (int tick = 0; tick <= 40; tick += 10) {
        const int y = plot.bottom() - tick * plot.height() / 40;
        p.setPen(kInk);
        p.drawText(QRect(plot.left() - 110, y - 15, 95, 30), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1k").arg(tick));
    }
    QPainterPath path;
    for (int i = 0; i < weeks.size(); ++i) {
        const QPointF pt(plot.left() + 40 + i * (plot.width() - 80) / double(weeks.size() - 1),
                         plot.bottom() - weeks[i] * plot.height() / 40.0);
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        p.setPen(kInk);
        p.drawText(QRectF(pt.x() - 30, plot.bottom() + 8, 60, 30), Qt::AlignCenter,
                   QStringLiteral("W%1").arg(i + 1));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kAccent, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(font(28, true));
    p.setPen(kBlue);
    p.drawText(QRect(plot.right() - 420, plot.top(), 420, 40), Qt::AlignRight,
               QStringLiteral("three times the first week"));
}

void codeSlide(QPainter& p) {
    frame(p, QStringLiteral("Joining in code"), 5);
    const QRect box(80, 200, kWidth - 160, 500);
    p.fillRect(box, QColor(0x22, 0x27, 0x2e));
    const QStringList code{
        QStringLiteral("// join the meeting from a link, as the app does"),
        QStringLiteral("ParametersManager::setParamsFromQueryString(link);"),
        QStringLiteral("Main::getInstance()->loadMeetingInfo(meetingId);"),
        QStringLiteral(""),
        QStringLiteral("bus.subscribe(DataLoaderEvent::SUCCESS, this, [] {"),
        QStringLiteral("    StreamViewerModelLocator::getInstance();"),
        QStringLiteral("});"),
        QStringLiteral(""),
        QStringLiteral("$ parlivo-join --watch --listen \"parlivo:...\""),
    };
    p.setFont(font(30, false, true));
    int y = box.top() + 30;
    for (const QString& line : code) {
        const bool comment = line.startsWith(QLatin1String("//"));
        const bool shell = line.startsWith(QLatin1Char('$'));
        p.setPen(comment ? QColor(0x8a, 0x99, 0x88)
                 : shell ? QColor(0xf2, 0xc0, 0x6a)
                         : QColor(0xe8, 0xea, 0xee));
        p.drawText(QRect(box.left() + 30, y, box.width() - 60, 44), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += 50;
    }
}

void closingSlide(QPainter& p) {
    frame(p, QStringLiteral("Questions"), 6);
    p.setPen(kInk);
    p.setFont(font(44, true));
    p.drawText(QRect(0, 300, kWidth, 80), Qt::AlignCenter, QStringLiteral("Thank you for joining"));
    p.setFont(font(34));
    p.drawText(QRect(0, 400, kWidth, 60), Qt::AlignCenter,
               QStringLiteral("Ask in the chat, or call in with the phone line"));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: parlivo-demo-slides OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "parlivo-demo-slides: cannot make %s\n", argv[1]);
        return 1;
    }
    using Draw = void (*)(QPainter&);
    const QList<QPair<QString, Draw>> slides{
        {QStringLiteral("Quarterly product review"), titleSlide},
        {QStringLiteral("Agenda"), agendaSlide},
        {QStringLiteral("Attendees by platform"), barChartSlide},
        {QStringLiteral("Minutes in meetings"), lineChartSlide},
        {QStringLiteral("Joining in code"), codeSlide},
        {QStringLiteral("Questions"), closingSlide},
    };
    QFile titles(out.filePath(QStringLiteral("titles.txt")));
    if (!titles.open(QIODevice::WriteOnly | QIODevice::Text)) {
        std::fprintf(stderr, "parlivo-demo-slides: cannot write titles.txt\n");
        return 1;
    }
    QTextStream spoken(&titles);
    for (int i = 0; i < slides.size(); ++i) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        slides[i].second(painter);
        painter.end();
        const QString path = out.filePath(QStringLiteral("slide-%1.png").arg(i + 1));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "parlivo-demo-slides: cannot write %s\n", qPrintable(path));
            return 1;
        }
        spoken << QStringLiteral("Slide %1. %2.").arg(i + 1).arg(slides[i].first) << '\n';
    }
    return 0;
}
