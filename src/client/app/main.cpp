// parlivo-mobile: the attendee client. On a desktop it shows the phone or tablet it emulates
// (--device phone|android|ipad|ipad-hd) in a window of that device's screen size; Ctrl+R turns the
// emulated device. One further argument, a "parlivo:" link, is the invocation that opens a meeting.

#include "ApplicationLife.h"
#include "platform/DeviceInfo.h"
#include "platform/Settings.h"
#include "rtmp/client/MediaConnection.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickView>
#include <QSslCertificate>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: parlivo-mobile [--device phone|android|ipad|ipad-hd] [--web-api-url URL] [--web-site-url URL]\n"
                 "                      [--ca-file PEM] [--data-dir DIR] [--config FILE] [parlivo:LINK]\n"
                 "Every setting also reads PARLIVO_* from the environment; see platform/Settings.h.\n");
}

// The positional arguments left after the device option: the invocation's arguments.
QStringList invocationArguments(const QStringList& positional, QString* unknownOption) {
    QStringList out;
    for (int i = 0; i < positional.size(); ++i) {
        const QString& a = positional[i];
        if (a == QLatin1String("--device")) {
            ++i;
            continue;
        }
        if (a.startsWith(QLatin1String("--device="))) continue;
        if (a.startsWith(QLatin1String("--"))) {
            *unknownOption = a;
            return {};
        }
        out << a;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    // before the application, which needs a display
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        }
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("parlivo-mobile"));
    QGuiApplication::setOrganizationName(QStringLiteral("Parlivo"));

    const QStringList arguments = QGuiApplication::arguments();
    platform::Settings& settings = platform::Settings::instance();
    if (!settings.loadFromApplication()) {
        for (const QString& e : settings.errors()) std::fprintf(stderr, "parlivo-mobile: %s\n", qPrintable(e));
        return 2;
    }
    QString error;
    if (!platform::DeviceInfo::instance().configure(arguments, &error)) {
        std::fprintf(stderr, "parlivo-mobile: %s\n", qPrintable(error));
        return 2;
    }
    QString unknown;
    const QStringList invocation = invocationArguments(settings.positionalArguments(), &unknown);
    if (!unknown.isEmpty()) {
        std::fprintf(stderr, "parlivo-mobile: unknown option %s\n", qPrintable(unknown));
        usage(stderr);
        return 2;
    }
    // media connections trust the extra CA of --ca-file as well as the system's (never fewer checks)
    if (!settings.caFile().isEmpty()) {
        QList<QSslCertificate> certificates;
        if (!rtmp::MediaConnection::loadCaFile(settings.caFile(), &certificates, &error)) {
            std::fprintf(stderr, "parlivo-mobile: --ca-file: %s\n", qPrintable(error));
            return 2;
        }
        rtmp::MediaConnection::setDefaultCaCertificates(certificates);
    }

    ApplicationLife& life = ApplicationLife::instance();
    // links opened while the application runs (the mobile platforms hand them over this way)
    QDesktopServices::setUrlHandler(QStringLiteral("parlivo"), &life, "openUrl");
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &life, &ApplicationLife::notifyExiting);

    QQuickView view;
    view.setTitle(QStringLiteral("Parlivo - %1").arg(platform::DeviceInfo::instance().profile().name));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    auto fitStage = [&view] {
        const QSize stage = platform::DeviceInfo::instance().stageSize().toSize();
        // the emulated screen keeps its size: the layouts read it from the device profile
        view.setMinimumSize(stage);
        view.setMaximumSize(stage);
        view.resize(stage);
    };
    fitStage();
    QObject::connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::stageSizeChanged, &view, fitStage);
    QObject::connect(view.engine(), &QQmlEngine::quit, &app, &QCoreApplication::quit);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Parlivo/ApplicationShell.qml")));
    if (view.status() == QQuickView::Error) return 1;
    view.show();

    // the command line's link is the invocation that started the application
    life.invoke(invocation);
    return app.exec();
}
