// parlivo-service: the reference meeting service.
//   parlivo-service --config FILE
// Prints one JSON line on standard output once every listener listens (the ports chosen, for tests and
// the demo); log lines go to standard error. SIGTERM or SIGINT stops it cleanly. Exit codes: 0 after a
// clean stop, 1 when it cannot start (a port in use, say), 2 for a bad command line or configuration.

#include "Service.h"
#include "ServiceLogging.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char b = 1;
    // Nothing else is safe in a signal handler; the event loop reads the byte.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &b, 1);
}

bool installSignalHandlers() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return false;
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &sa, nullptr) == 0 && ::sigaction(SIGINT, &sa, nullptr) == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("parlivo-service"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    qSetMessagePattern(
        QStringLiteral("%{time yyyy-MM-ddTHH:mm:ss.zzz} "
                       "%{if-debug}debug%{endif}%{if-info}info%{endif}%{if-warning}warning%{endif}"
                       "%{if-critical}error%{endif}%{if-fatal}fatal%{endif} %{category}: %{message}"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The reference meeting service: media server, phone, web and admin APIs."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption configOption(
        QStringLiteral("config"), QStringLiteral("The JSON configuration file."), QStringLiteral("FILE"));
    const QCommandLineOption printPorts(
        QStringLiteral("print-ports"),
        QStringLiteral("Print the ready line and stop at once (to check a configuration)."));
    parser.addOption(configOption);
    parser.addOption(printPorts);
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "parlivo-service: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
    if (!parser.isSet(configOption)) {
        std::fprintf(stderr, "parlivo-service: --config FILE is required\n");
        return 2;
    }
    QStringList errors;
    auto config = service::ServiceConfig::load(parser.value(configOption), &errors);
    if (!config) {
        for (const QString& e : errors)
            std::fprintf(stderr, "parlivo-service: %s\n", qPrintable(e));
        return 2;
    }
    if (!installSignalHandlers()) {
        std::fprintf(stderr, "parlivo-service: cannot install the signal handlers\n");
        return 1;
    }

    service::Service svc(std::move(*config));
    QString error;
    if (!svc.start(&error)) {
        std::fprintf(stderr, "parlivo-service: %s\n", qPrintable(error));
        return 1;
    }
    {
        QTextStream out(stdout);
        out << svc.readyLine() << '\n';
        out.flush();
    }
    if (parser.isSet(printPorts)) {
        svc.stop();
        return 0;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char b = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &b, 1);
        qCInfo(lcService) << "stopping on a signal";
        svc.stop();
        // Let the goodbyes go out before the loop ends.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    return app.exec();
}
