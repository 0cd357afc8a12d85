// parlivo-join: a headless attendee for diagnostics and tests.
//   parlivo-join [parlivo:LINK] [--name NAME] [--meeting ID] [--seconds N]
//                [--web-api-url URL] [--ca-file FILE] [--device PROFILE] [--amf0]
//                [--chat TEXT]... [--watch [--frames-out DIR] [--every S]] [--listen [--audio-out FILE.wav]]
//                [--count-frames]   (instead of --watch: the picture count every second)
// Prints every application event as one JSON line ("t": ms since launch), then a closing summary line
// ("summary": true) with what was seen, heard and said (with --watch, "video"."firstPicture": the join's
// first decoded picture, ms since launch and since the lookup answer, as the app logs it); exits 0 when
// the meeting was joined.

#include "JoinSession.h"

#include "model/domain/Meeting.h"
#include "platform/DeviceInfo.h"
#include "platform/Settings.h"
#include "rtmp/client/MediaConnection.h"
#include "utilities/JoinTiming.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

void usage() {
    std::fprintf(stderr,
                 "usage: parlivo-join [parlivo:LINK] [--name NAME] [--meeting ID] [--seconds N]\n"
                 "                    [--web-api-url URL] [--ca-file FILE] [--device "
                 "phone|android|ipad|ipad-hd] [--amf0]\n"
                 "                    [--chat TEXT]... [--watch [--frames-out DIR] [--every SECONDS]]\n"
                 "                    [--listen [--audio-out FILE.wav]]\n"
                 "                    [--count-frames]\n");
}

} // namespace

int main(int argc, char** argv) {
    // first, as in the app: the platform clock starts here, so the event lines' times count from launch
    JoinTiming::markLaunch();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    platform::Settings& settings = platform::Settings::instance();
    if (!settings.loadFromApplication()) {
        for (const QString& e : settings.errors())
            std::fprintf(stderr, "parlivo-join: %s\n", qPrintable(e));
        return 2;
    }
    JoinOptions options;
    const QStringList args = settings.positionalArguments();
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        auto value = [&](QString* out) {
            if (i + 1 >= args.size()) return false;
            *out = args.at(++i);
            return true;
        };
        QString v;
        if (a == QLatin1String("--name") && value(&v))
            options.name = v;
        else if (a == QLatin1String("--meeting") && value(&v))
            options.meeting = v;
        else if (a == QLatin1String("--seconds") && value(&v))
            options.seconds = v.toInt();
        else if (a == QLatin1String("--chat") && value(&v))
            options.activity.chat << v;
        else if (a == QLatin1String("--watch"))
            options.activity.watch = true;
        else if (a == QLatin1String("--frames-out") && value(&v))
            options.activity.framesOut = v;
        else if (a == QLatin1String("--every") && value(&v)) {
            bool ok = false;
            options.activity.everySeconds = v.toDouble(&ok);
            if (!ok) {
                std::fprintf(stderr, "parlivo-join: --every takes a number of seconds\n");
                return 2;
            }
        } else if (a == QLatin1String("--listen"))
            options.activity.listen = true;
        else if (a == QLatin1String("--audio-out") && value(&v))
            options.activity.audioOut = v;
        else if (a == QLatin1String("--count-frames"))
            options.countFrames = true;
        else if (a == QLatin1String("--amf0"))
            rtmp::MediaConnection::setDefaultObjectEncoding(rtmp::AmfEncoding::Amf0);
        else if (a == QLatin1String("--device") && value(&v)) {
            QString error;
            if (!platform::DeviceInfo::instance().configure({"--device", v}, &error)) {
                std::fprintf(stderr, "parlivo-join: %s\n", qPrintable(error));
                return 2;
            }
        } else if (a.startsWith(QLatin1String("parlivo:")))
            options.link = a;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "parlivo-join: unknown argument %s\n", qPrintable(a));
            usage();
            return 2;
        }
    }
    if (!settings.caFile().isEmpty()) {
        QList<QSslCertificate> certs;
        QString error;
        if (!rtmp::MediaConnection::loadCaFile(settings.caFile(), &certs, &error)) {
            std::fprintf(stderr, "parlivo-join: %s\n", qPrintable(error));
            return 2;
        }
        rtmp::MediaConnection::setDefaultCaCertificates(certs);
    }

    if (::pipe(g_signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    JoinSession session(options);
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    int exitCode = 1;
    QObject::connect(&session, &JoinSession::finished, &app, [&](int code) {
        exitCode = code;
        app.quit();
    });
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &c, 1);
        exitCode = session.joined() ? 0 : 1;
        session.printSummary();
        session.printScreenFigures();
        session.printLine({{QStringLiteral("exit"),
                            session.joined() ? QStringLiteral("joined") : QStringLiteral("interrupted")}});
        app.quit();
    });
    if (!session.start()) return 2;
    app.exec();
    return exitCode;
}
