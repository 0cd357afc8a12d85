// The real parlivo-mobile binary in its own X server (Xvfb), opened from a parlivo: link against the
// service (a child), driven with real X input (xdotool) at the positions the app reports in its layout
// dump, and checked from X screenshots: it joins, the shared screen shows the presenter's picture
// (PSNR against ffmpeg's decode of the same live stream), the pointer follows the service, chat typed
// in the window reaches the service, the window turns, and leaving returns to the login screen.

#include "audio_match.h"
#include "interop_process.h"
#include "pulse_server.h"
#include "service_child.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>

namespace {

QByteArray serviceConfig() {
    return QByteArray(R"({
      "media": {"rtmpPort": 0, "rtmptPort": 0, "pingIntervalMs": 500},
      "web": {"port": 0},
      "admin": {"port": 0, "token": "%ADMIN%"},
      "meetings": [
        {"directory": "/w/room", "lookups": [{"id": "55"}], "moderatorPin": "m-77aa01",
         "presenter": {"flv": "%MEDIA%/screen-h264.flv", "autoStart": true, "width": 1280, "height": 800},
         "audio": {"flv": "%MEDIA%/conference-speex.flv"},
         "pointerIntervalMs": 0,
         "settings": {"chatEnabled": true, "participantListVisible": true, "desktopStream": "desktop",
                      "audioStream": "conference", "meetingName": "Window room", "desktopStreamBufferTime": 0,
                      "showAudioListenButton": true, "conferenceAudioBufferTime": 0.1}}
      ]
    })");
}

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    bool valid() const { return w > 0 && h > 0; }
    QPoint centre() const { return QPoint(int(std::lround(x + w / 2)), int(std::lround(y + h / 2))); }
};

// PSNR (dB) of two same-sized pictures over their RGB channels, leaving out the `hidden` rectangles
// (controls drawn over the picture).
double psnr(const QImage& a, const QImage& b, const QList<QRect>& hidden = {}) {
    if (a.size() != b.size() || a.isNull()) return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    qint64 counted = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            bool covered = false;
            for (const QRect& r : hidden)
                covered = covered || r.contains(col, row);
            if (covered) continue;
            ++counted;
            const int dr = qRed(p[col]) - qRed(q[col]), dg = qGreen(p[col]) - qGreen(q[col]),
                      db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    if (counted == 0) return 0;
    const double mse = sum / (3.0 * double(counted));
    return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

} // namespace

class TestE2eWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void joinWatchChatRotateLeave();
    void listenSwitchPlaysTheConference();

private:
    bool startXvfb();
    bool startApp(const e2e::ServiceChild& service,
                  const QString& pulseServer = QStringLiteral("unix:/nonexistent/pulse"));
    // Asks the app for its layout and waits for the new dump.
    QJsonObject layout();
    // The first visible item with this object name (and, when given, inside the item named `within`).
    Rect find(const QString& objectName, const QJsonObject& dump = {});
    bool waitForItem(const QString& objectName, int timeoutMs = 15000);
    bool tap(const QString& objectName);
    bool xdotool(const QStringList& args);
    QImage screenshot();
    // The info screen's listen switch: 1 on, 0 off, -1 while it is not shown or takes no tap.
    int switchState();
    // The object names of the last dump, for failure messages.
    QString visibleNames() const {
        QStringList names;
        for (const QJsonValue& v : lastDump_.value("items").toArray())
            names << v.toObject().value("objectName").toString();
        return names.join(QLatin1Char(' '));
    }
    QProcessEnvironment xEnvironment() const;

    QTemporaryDir dir_;
    QTemporaryDir runtime_;
    std::unique_ptr<interop::ChildProcess> xvfb_;
    std::unique_ptr<interop::ChildProcess> app_;
    int display_ = -1;
    double lastSerial_ = 0;
    QJsonObject lastDump_;
};

QProcessEnvironment TestE2eWindow::xEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display_));
    // the screenshots show the English texts whatever the machine's locale
    env.insert(QStringLiteral("PARLIVO_LANG"), QStringLiteral("en"));
    return env;
}

void TestE2eWindow::initTestCase() {
    for (const char* program : {"Xvfb", "xdotool", "import", "ffmpeg"})
        QVERIFY2(
            !interop::findProgram(QLatin1String(program)).isEmpty(),
            qPrintable(QStringLiteral("%1 is needed: run scripts/setup-deps").arg(QLatin1String(program))));
    QVERIFY(dir_.isValid());
    QVERIFY(startXvfb());
}

void TestE2eWindow::cleanupTestCase() {
    if (app_) app_->stop();
    if (xvfb_) xvfb_->stop();
}

bool TestE2eWindow::startXvfb() {
    // a display number nobody holds: no socket, no lock file
    for (int n = 90 + int(QCoreApplication::applicationPid() % 400); n < 1000; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
            QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        xvfb_ = std::make_unique<interop::ChildProcess>(QStringLiteral("Xvfb"));
        if (!xvfb_->start(interop::findProgram(QStringLiteral("Xvfb")),
                          {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1600x1400x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp")}))
            return false;
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        if (interop::waitUntil([&] { return QFile::exists(socket) || !xvfb_->isRunning(); }, 10000) &&
            xvfb_->isRunning()) {
            display_ = n;
            return true;
        }
        xvfb_->stop(); // lost a race for the number: take the next
    }
    return false;
}

bool TestE2eWindow::startApp(const e2e::ServiceChild& service, const QString& pulseServer) {
    lastSerial_ = 0;
    QFile::remove(dir_.filePath(QStringLiteral("layout.json")));
    app_ = std::make_unique<interop::ChildProcess>(QStringLiteral("parlivo-mobile"));
    // the child inherits this environment
    qputenv("DISPLAY", QStringLiteral(":%1").arg(display_).toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("HOME", dir_.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("home/config")).toUtf8());
    qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("home/data")).toUtf8());
    // a runtime folder of the test's own: an app already running for the user (one instance per user
    // takes every link) must not take the link this test opens
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    qputenv("PULSE_SERVER", pulseServer.toUtf8());
    qputenv("PARLIVO_LAYOUT_DUMP", dir_.filePath(QStringLiteral("layout.json")).toUtf8());
    // In a sanitizer build the app draws through Mesa, whose shader compiler registers unwind tables
    // under libgcc's lock; the sanitizer's slow unwinder, run on every allocation, takes that lock
    // again inside and the render thread hangs. The app's allocations are traced the fast way.
    const QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
    if (!sanitizerOptions.isEmpty()) qputenv("ASAN_OPTIONS", sanitizerOptions + ":fast_unwind_on_malloc=1");
    QDir(dir_.path()).mkpath(QStringLiteral("home"));
    const bool started = app_->start(
        QStringLiteral(PARLIVO_MOBILE_EXE),
        {QStringLiteral("--web-api-url"), QStringLiteral("http://127.0.0.1:%1").arg(service.port("web")),
         QStringLiteral("parlivo:attendeeName=Wendy%20Window&meetingLookupID=55")});
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!sanitizerOptions.isEmpty()) qputenv("ASAN_OPTIONS", sanitizerOptions);
    return started;
}

QJsonObject TestE2eWindow::layout() {
    if (!app_ || !app_->isRunning()) return {};
    const QString path = dir_.filePath(QStringLiteral("layout.json"));
    // the app writes a first dump once it takes the signal; before that the signal would end it
    if (!interop::waitUntil([&] { return QFile::exists(path) || !app_->isRunning(); }, 15000) ||
        !app_->isRunning())
        return {};
    ::kill(pid_t(app_->pid()), SIGUSR1);
    QJsonObject dump;
    interop::waitUntil(
        [&] {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) return false;
            dump = QJsonDocument::fromJson(f.readAll()).object();
            return dump.value("serial").toDouble() > lastSerial_;
        },
        5000);
    if (dump.value("serial").toDouble() > lastSerial_) {
        lastSerial_ = dump.value("serial").toDouble();
        lastDump_ = dump;
        return dump;
    }
    return {};
}

Rect TestE2eWindow::find(const QString& objectName, const QJsonObject& given) {
    const QJsonObject dump = given.isEmpty() ? layout() : given;
    for (const QJsonValue& v : dump.value("items").toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value("objectName").toString() != objectName) continue;
        Rect r{o.value("x").toDouble(), o.value("y").toDouble(), o.value("w").toDouble(),
               o.value("h").toDouble()};
        if (r.valid()) return r;
    }
    return {};
}

bool TestE2eWindow::waitForItem(const QString& objectName, int timeoutMs) {
    return interop::waitUntil([&] { return find(objectName).valid(); }, timeoutMs);
}

bool TestE2eWindow::xdotool(const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(xEnvironment());
    p.start(interop::findProgram(QStringLiteral("xdotool")), args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

bool TestE2eWindow::tap(const QString& objectName) {
    const Rect r = find(objectName);
    if (!r.valid()) return false;
    const QPoint c = r.centre();
    return xdotool({QStringLiteral("mousemove"), QString::number(c.x()), QString::number(c.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

QImage TestE2eWindow::screenshot() {
    const QString path = dir_.filePath(QStringLiteral("shot.png"));
    QFile::remove(path);
    QProcess p;
    p.setProcessEnvironment(xEnvironment());
    p.start(interop::findProgram(QStringLiteral("import")),
            {QStringLiteral("-window"), QStringLiteral("root"), path});
    if (!p.waitForFinished(15000) || p.exitCode() != 0) return {};
    return QImage(path);
}

void TestE2eWindow::joinWatchChatRotateLeave() {
    QElapsedTimer run;
    run.start();
    e2e::ServiceChild service;
    QVERIFY2(service.start(QStringLiteral(PARLIVO_SERVICE_EXE), serviceConfig(),
                           QStringLiteral(PARLIVO_DEMO_MEDIA_DIR)),
             qPrintable(service.error()));
    QVERIFY(startApp(service));

    // join: the link filled the login screen; the join button is tapped where the app says it is
    QVERIFY2(waitForItem(QStringLiteral("joinButton")), app_->output().right(3000).constData());
    QVERIFY(tap(QStringLiteral("joinButton")));
    QVERIFY2(interop::waitUntil(
                 [&] {
                     return !service.adminGet(QStringLiteral("/admin/clients?meeting=/w/room"))
                                 .value("clients")
                                 .toArray()
                                 .isEmpty();
                 },
                 15000),
             app_->output().right(3000).constData());
    QVERIFY(waitForItem(QStringLiteral("leaveMeetingButton"))); // a phone shows the info screen after joining

    // the shared screen, on the meeting tab
    QVERIFY(tap(QStringLiteral("tabButton1")));
    QVERIFY(waitForItem(QStringLiteral("desktopVideo")));
    Rect video;
    QVERIFY(interop::waitUntil(
        [&] {
            video = find(QStringLiteral("desktopVideo"));
            // fitted to the phone's width, in the picture's proportions
            return video.valid() && video.w > 600 && std::abs(video.w / video.h - 1.6) < 0.02;
        },
        15000));
    // ffmpeg decodes the same live stream while the window shows it
    const int w = int(std::floor(video.w)), h = int(std::floor(video.h));
    const QString frames = dir_.filePath(QStringLiteral("frames"));
    QDir(dir_.path()).mkpath(QStringLiteral("frames"));
    interop::ChildProcess ffmpeg(QStringLiteral("ffmpeg"));
    QVERIFY(ffmpeg.start(interop::findProgram(QStringLiteral("ffmpeg")),
                         {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                          QStringLiteral("-rtmp_live"), QStringLiteral("live"), QStringLiteral("-i"),
                          QStringLiteral("rtmp://127.0.0.1:%1/w/room/desktop").arg(service.port("rtmp")),
                          QStringLiteral("-t"), QStringLiteral("10"), QStringLiteral("-f"),
                          QStringLiteral("image2"), frames + QStringLiteral("/f%03d.png")}));
    // The screenshot as soon as ffmpeg writes pictures: it writes the stream from where it joined (after
    // probing it for a while), so its ten seconds of stream time cover this moment.
    QVERIFY(interop::waitUntil([&] { return QDir(frames).entryList({QStringLiteral("*.png")}).size() >= 1; },
                               15000));
    const QImage shot = screenshot();
    QVERIFY(!shot.isNull());
    QVERIFY(ffmpeg.waitForFinished(25000));
    // Both pictures are brought to one size by the same filter: the window's scaling (GPU, linear) and
    // any other filter differ in detail at the size shown, not in content.
    const QSize common(400, 250);
    const QRect area(int(std::ceil(video.x)), int(std::ceil(video.y)), w, h);
    const QImage shown = shot.copy(area).scaled(common, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // the controls over the picture (the listen button, the pointer), in the common size's pixels
    QList<QRect> hidden;
    for (const char* name : {"listenButton", "imgCursor"}) {
        const Rect r = find(QLatin1String(name), lastDump_);
        if (!r.valid()) continue;
        const double sx = common.width() / double(w), sy = common.height() / double(h);
        hidden << QRect(int(std::floor((r.x - area.x()) * sx)) - 2,
                        int(std::floor((r.y - area.y()) * sy)) - 2, int(std::ceil(r.w * sx)) + 4,
                        int(std::ceil(r.h * sy)) + 4);
    }
    double best = 0;
    QString bestFrame;
    for (const QString& f : QDir(frames).entryList({QStringLiteral("*.png")})) {
        const QImage decoded =
            QImage(QDir(frames).filePath(f)).scaled(common, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double p = psnr(shown, decoded, hidden);
        if (p > best) {
            best = p;
            bestFrame = f;
        }
    }
    qInfo("shared screen %dx%d at (%d,%d): best PSNR %.1f dB at %dx%d against ffmpeg's %s", w, h, area.x(),
          area.y(), best, common.width(), common.height(), qPrintable(bestFrame));
    if (best < 30.0) {
        // kept for a person to look at
        const QString kept =
            QDir::temp().filePath(QStringLiteral("e2e-window-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(kept);
        shot.save(kept + QStringLiteral("/screenshot.png"));
        QFile::copy(QDir(frames).filePath(bestFrame), kept + QStringLiteral("/ffmpeg-") + bestFrame);
        qWarning().noquote() << "screenshot and ffmpeg's frame kept in" << kept;
    }
    QVERIFY2(best >= 30.0, qPrintable(QStringLiteral("PSNR %1 dB").arg(best)));

    // the pointer follows the service
    auto pointerAt = [&](int x, int y) {
        service.adminPost(QStringLiteral("/admin/pointer"), {{"meeting", "/w/room"}, {"x", x}, {"y", y}});
        Rect cursor;
        const bool placed = interop::waitUntil(
            [&] {
                cursor = find(QStringLiteral("imgCursor"));
                const Rect v = find(QStringLiteral("desktopVideo"), lastDump_);
                // the point in the picture, 2 left and 4 above (the pointer image's tip)
                return cursor.valid() && std::abs(cursor.x - (v.x + v.w * x / 1000.0 - 2)) < 3 &&
                       std::abs(cursor.y - (v.y + v.h * y / 1000.0 - 4)) < 3;
            },
            8000);
        return placed ? cursor : Rect{};
    };
    const Rect first = pointerAt(200, 300);
    QVERIFY(first.valid());
    const Rect second = pointerAt(800, 700);
    QVERIFY(second.valid());
    QVERIFY(second.x > first.x + 300 && second.y > first.y + 100);

    // chat typed in the window reaches the service
    QVERIFY(tap(QStringLiteral("tabButton3")));
    QVERIFY(waitForItem(QStringLiteral("chatInput")));
    QVERIFY(tap(QStringLiteral("chatInput")));
    const QString line = QStringLiteral("typed in the window 42");
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), line}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QVERIFY2(
        interop::waitUntil(
            [&] {
                for (const QJsonValue& m :
                     service.adminGet(QStringLiteral("/admin/chat?meeting=/w/room")).value("chat").toArray())
                    if (m.toObject().value("content").toString() == line) return true;
                return false;
            },
            10000),
        "the chat line did not reach the service");

    // rotate: the window turns to landscape (its scale may change: it is fitted to the X screen)
    const QJsonObject before = layout().value("window").toObject();
    QVERIFY(before.value("h").toInt() > before.value("w").toInt());
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+r")}));
    QVERIFY2(interop::waitUntil(
                 [&] {
                     const QJsonObject now = layout().value("window").toObject();
                     return now.value("w").toInt() > now.value("h").toInt();
                 },
                 10000),
             "the window did not turn to landscape");

    // leave: the info tab, the leave button, the confirmation; the login screen comes back
    // the keyboard (on a desktop: a text field with the focus) hides the tab bar; Escape closes it
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QVERIFY2(waitForItem(QStringLiteral("tabButton0"), 5000), qPrintable(visibleNames()));
    QVERIFY2(tap(QStringLiteral("tabButton0")), qPrintable(visibleNames()));
    QVERIFY(waitForItem(QStringLiteral("leaveMeetingButton")));
    QVERIFY(tap(QStringLiteral("leaveMeetingButton")));
    QVERIFY(waitForItem(QStringLiteral("confirmButton")));
    QVERIFY(tap(QStringLiteral("confirmButton")));
    QVERIFY(waitForItem(QStringLiteral("joinButton")));
    QVERIFY(!find(QStringLiteral("leaveMeetingButton")).valid());
    QVERIFY(app_->isRunning());
    qInfo("the whole run took %lld ms", qlonglong(run.elapsed()));
    QVERIFY(run.elapsed() < 60000);
    // still running after all of it; stopped by its process id (SIGTERM)
    app_->stop();
}

int TestE2eWindow::switchState() {
    const QJsonObject dump = layout();
    for (const QJsonValue& v : dump.value("items").toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value("objectName").toString() != QLatin1String("toggleSwitch")) continue;
        if (!o.value("enabled").toBool() || !o.contains("checked")) return -1;
        return o.value("checked").toBool() ? 1 : 0;
    }
    return -1;
}

void TestE2eWindow::listenSwitchPlaysTheConference() {
    QVERIFY2(e2e::PulseServer::available(), "pulseaudio and pactl are needed: run scripts/setup-deps");
    constexpr int kRate = 16000;
    e2e::PulseServer pulse;
    QVERIFY2(pulse.start(), qPrintable(pulse.error()));
    e2e::ServiceChild service;
    QVERIFY2(service.start(QStringLiteral(PARLIVO_SERVICE_EXE), serviceConfig(),
                           QStringLiteral(PARLIVO_DEMO_MEDIA_DIR)),
             qPrintable(service.error()));
    QVERIFY(startApp(service, pulse.serverAddress()));
    QVERIFY(waitForItem(QStringLiteral("joinButton")));
    QVERIFY(tap(QStringLiteral("joinButton")));
    const auto sinkStreams = [&] {
        QString inputs;
        pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")},
                    &inputs);
        return int(inputs.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    };
    // With no choice stored, or listening stored, the info screen listens by itself and shows the
    // switch on: the conference plays from the join on.
    int state = -1;
    QVERIFY(interop::waitUntil([&] { return (state = switchState()) >= 0; }, 15000));
    QCOMPARE(state, 1);
    QVERIFY2(interop::waitUntil([&] { return sinkStreams() == 1; }, 10000), "no stream reached the sink");

    QElapsedTimer clock;
    clock.start();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulse.serverAddress());
    e2e::TimedPcmCapture reference(QStringLiteral("ffmpeg"), kRate, clock);
    QVERIFY(reference.startRtmpDecode(
        QStringLiteral("rtmp://127.0.0.1:%1/w/room/conference").arg(service.port("rtmp")), env));
    e2e::TimedPcmCapture monitor(QStringLiteral("parec"), kRate, clock);
    QVERIFY(monitor.startSourceRecording(QStringLiteral("out.monitor"), env));
    const auto appAudioLog = [&] {
        return QString::fromUtf8(app_->output())
            .split(QLatin1Char('\n'))
            .filter(QRegularExpression(QStringLiteral("[Aa]udio|[Ll]isten|Switch|media")))
            .join(QLatin1Char('\n'));
    };
    // eleven seconds of sound after it began
    qint64 onset = -1;
    QVERIFY2(interop::waitUntil(
                 [&] {
                     if (onset < 0) onset = e2e::soundOnset(monitor.samples(), kRate);
                     return onset >= 0 && qint64(monitor.samples().size()) > onset + 11 * kRate;
                 },
                 30000),
             qPrintable(appAudioLog()));
    reference.stop();
    const e2e::SoundComparison c = e2e::compareWithReference(monitor, reference, onset, 10, kRate);
    qInfo().noquote() << "the app's conference audio:" << c.text();
    if (!c.perSecond.isEmpty()) qInfo().noquote() << c.perSecond;
    QVERIFY(app_->isRunning());
    QVERIFY2(c.match.correlation >= 0.9,
             qPrintable(QStringLiteral("correlation %1").arg(c.match.correlation)));
    QVERIFY2(c.gapMs <= 100, qPrintable(QStringLiteral("a gap of %1 ms").arg(c.gapMs)));
    QVERIFY2(c.latencyMs > -50 && c.latencyMs < 3000,
             qPrintable(QStringLiteral("latency %1 ms").arg(c.latencyMs)));

    // the person switches listening off: the stream leaves the sound server
    QVERIFY(tap(QStringLiteral("toggleSwitch")));
    QVERIFY2(interop::waitUntil([&] { return switchState() == 0 && sinkStreams() == 0; }, 10000),
             qPrintable(QStringLiteral("switch %1, %2 streams").arg(switchState()).arg(sinkStreams())));
    // and on again: the conference plays again
    QVERIFY(tap(QStringLiteral("toggleSwitch")));
    QVERIFY(interop::waitUntil([&] { return switchState() == 1 && sinkStreams() == 1; }, 10000));
    const qint64 again = qint64(monitor.samples().size());
    qint64 second = -1;
    QVERIFY2(interop::waitUntil(
                 [&] {
                     if (second < 0) second = e2e::soundOnset(monitor.samples(), kRate, again);
                     return second >= 0 && qint64(monitor.samples().size()) > second + kRate / 2;
                 },
                 15000),
             qPrintable(appAudioLog()));
    monitor.stop();
    QVERIFY2(
        e2e::rmsDbfs(monitor.samples(), second, kRate / 2) > -45,
        qPrintable(QStringLiteral("level %1 dBFS").arg(e2e::rmsDbfs(monitor.samples(), second, kRate / 2))));
    app_->stop();
}

QTEST_GUILESS_MAIN(TestE2eWindow)
#include "tst_e2e_window.moc"
