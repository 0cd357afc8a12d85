#include "views/info/CConnectionPanel.h"

#include <QPointer>

namespace {
QPointer<CConnectionPanel>& currentPanel() {
    static QPointer<CConnectionPanel> panel;
    return panel;
}

QString duration(qint64 seconds) {
    if (seconds < 60) return CConnectionPanel::tr("%1 s").arg(seconds);
    if (seconds < 3600) return CConnectionPanel::tr("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return CConnectionPanel::tr("%1 h %2 min").arg(seconds / 3600).arg((seconds % 3600) / 60);
}
QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("–") : text;
}
} // namespace

CConnectionPanel::CConnectionPanel(QQuickItem* parent) : QQuickItem(parent) {
    currentPanel() = this;
    setVisible(false);
    connect(&diagnostics_, &ConnectionDiagnostics::figuresChanged, this, [this] {
        if (open_) update();
    });
}

CConnectionPanel::~CConnectionPanel() = default;

CConnectionPanel* CConnectionPanel::current() {
    return currentPanel();
}

QStringList CConnectionPanel::linesFor(const QVariantMap& f) {
    QStringList out;
    if (f.value(QStringLiteral("protocol")).toString().isEmpty()) {
        out << tr("Not in a meeting");
        return out;
    }
    out << tr("%1 to %2, port %3")
               .arg(f.value(QStringLiteral("protocol")).toString(),
                    orDash(f.value(QStringLiteral("host")).toString()),
                    orDash(f.value(QStringLiteral("port")).toString()));
    out << tr("Object encoding %1").arg(orDash(f.value(QStringLiteral("objectEncoding")).toString()));
    const qint64 joined = f.value(QStringLiteral("secondsSinceJoined")).toLongLong();
    out << (joined >= 0 ? tr("Joined %1 ago").arg(duration(joined)) : tr("Not joined yet"));
    QString losses = tr("Losses %1, rejoins %2")
                         .arg(f.value(QStringLiteral("losses")).toInt())
                         .arg(f.value(QStringLiteral("rejoins")).toInt());
    QStringList took;
    for (const QVariant& v : f.value(QStringLiteral("lossList")).toList()) {
        const QVariantMap l = v.toMap();
        const double s = l.value(QStringLiteral("rejoinMs")).toDouble() / 1000.0;
        // %L: the decimal sign of the texts' language (5.0 s, 5,0 s)
        took << (l.value(QStringLiteral("rejoined")).toBool() ? tr("%L1 s").arg(s, 0, 'f', 1)
                                                              : tr("%L1 s so far").arg(s, 0, 'f', 1));
    }
    if (!took.isEmpty()) losses += QStringLiteral(" (") + took.join(QStringLiteral(", ")) + QLatin1Char(')');
    out << losses;
    const int rtt = f.value(QStringLiteral("roundTripMs")).toInt();
    out << (rtt >= 0 ? tr("Round trip %1 ms (%2 to %3 ms)")
                           .arg(rtt)
                           .arg(f.value(QStringLiteral("roundTripMinMs")).toInt())
                           .arg(f.value(QStringLiteral("roundTripMaxMs")).toInt())
                     : tr("Round trip not measured yet"));
    const QVariantMap screen = f.value(QStringLiteral("sharedScreen")).toMap();
    const QString codec = screen.value(QStringLiteral("codec")).toString();
    out << (codec.isEmpty() ? tr("Shared screen: none")
                            : tr("Shared screen: %1, %2 × %3, %L4 fps, %L5 kbit/s")
                                  .arg(codec)
                                  .arg(screen.value(QStringLiteral("width")).toInt())
                                  .arg(screen.value(QStringLiteral("height")).toInt())
                                  .arg(screen.value(QStringLiteral("fps")).toDouble(), 0, 'f', 1)
                                  .arg(screen.value(QStringLiteral("kbps")).toDouble(), 0, 'f', 1));
    const QVariantMap audio = f.value(QStringLiteral("audio")).toMap();
    out << (audio.value(QStringLiteral("playing")).toBool()
                ? tr("Audio: %1, buffer %2 ms (%3 ms filled)")
                      .arg(orDash(audio.value(QStringLiteral("codec")).toString()))
                      .arg(audio.value(QStringLiteral("bufferTimeMs")).toInt())
                      .arg(audio.value(QStringLiteral("bufferedMs")).toInt())
                : tr("Audio: off"));
    return out;
}

void CConnectionPanel::update() {
    const QStringList lines = linesFor(diagnostics_.figures());
    if (lines == lines_) return;
    lines_ = lines;
    emit linesChanged();
}

void CConnectionPanel::open() {
    diagnostics_.refresh();
    update();
    setVisible(true);
    if (open_) return;
    open_ = true;
    emit isOpenChanged();
}

void CConnectionPanel::close() {
    setVisible(false);
    if (!open_) return;
    open_ = false;
    emit isOpenChanged();
}
