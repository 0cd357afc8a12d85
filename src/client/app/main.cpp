// parlivo-mobile: the attendee client. On a desktop it shows the phone or tablet it emulates
// (--device phone|android|ipad|ipad-hd) in a window of that device's screen, scaled down to fit the
// desktop's screen when it is larger (the title says the scale); Ctrl+R turns the emulated device. One
// further argument, a "parlivo:" link, is the invocation that opens a meeting.

#include "ApplicationLife.h"
#include "LayoutDump.h"
#include "component/DeviceScreen.h"
#include "platform/DeviceInfo.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"
#include "rtmp/client/MediaConnection.h"
#include "utilities/JoinTiming.h"
#include "utilities/Language.h"
#include "utilities/logging/SimpleLogger.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSslCertificate>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: parlivo-mobile [--device phone|android|ipad|ipad-hd] [--web-api-url URL] "
                 "[--web-site-url URL]\n"
                 "                      [--ca-file PEM] [--data-dir DIR] [--config FILE] [--lang CODE] "
                 "[parlivo:LINK]\n"
                 "--lang CODE: the texts' language (de, en); without it the system's locale decides.\n"
                 "Every setting also reads PARLIVO_* from the environment; see platform/Settings.h.\n"
                 "PARLIVO_LAYOUT_DUMP=FILE: on SIGUSR1 the window's controls and their screen rectangles go "
                 "to FILE.\n");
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
    JoinTiming::markLaunch();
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
        for (const QString& e : settings.errors())
            std::fprintf(stderr, "parlivo-mobile: %s\n", qPrintable(e));
        return 2;
    }
    // the language of the texts before any screen is made
    Language::use(settings.language());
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
    // One client per user and data folder: a later start gives its link to the running one and ends.
    QString instanceError;
    const QString instancePath = platform::SingleInstance::socketPath(settings.dataDir(), &instanceError);
    if (!instancePath.isEmpty()) {
        QString where;
        if (platform::SingleInstance::handOver(instancePath, invocation, 2000, &where, &instanceError)) {
            std::printf("parlivo-mobile: handed %s to the running instance at %s\n",
                        invocation.isEmpty() ? "this start" : "the link", qPrintable(where));
            return 0;
        }
    } else {
        std::fprintf(stderr, "parlivo-mobile: %s; links will not reach this instance from a later start\n",
                     qPrintable(instanceError));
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

    // the window first: it outlives the shell that it shows
    QQuickWindow view;
    QQmlEngine engine;
    QObject::connect(&engine, &QQmlEngine::quit, &app, &QCoreApplication::quit);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Parlivo/ApplicationShell.qml")));
    std::unique_ptr<QQuickItem> shell(qobject_cast<QQuickItem*>(component.create()));
    if (!shell) {
        for (const QQmlError& e : component.errors())
            std::fprintf(stderr, "parlivo-mobile: %s\n", qPrintable(e.toString()));
        return 1;
    }
    shell->setParentItem(view.contentItem());
    // The emulated screen keeps its layout size; the window shows it whole on the desktop's screen,
    // shrunk to fit (keeping the aspect) when the device has more pixels than the screen has room for.
    auto fitScreen = [&view, &shell] {
        const platform::DeviceInfo& info = platform::DeviceInfo::instance();
        const QSizeF pixels = info.screenSize() * info.devicePixelRatio();
        QScreen* screen = view.screen() ? view.screen() : QGuiApplication::primaryScreen();
        // room for the window's frame and the desktop's panels
        const QSizeF room = screen ? QSizeF(screen->availableGeometry().size()) * 0.92 : pixels;
        const double fit = DeviceScreen::fitScale(pixels, room);
        view.setMinimumSize(QSize());
        view.setMaximumSize(QSize((1 << 24) - 1, (1 << 24) - 1));
        DeviceScreen::present(&view, shell.get(), fit);
        view.setMinimumSize(view.size());
        view.setMaximumSize(view.size());
        view.setTitle(QCoreApplication::translate("main", "Parlivo - %1 - %2 %")
                          .arg(info.profile().name)
                          .arg(qRound(fit * 100)));
    };
    fitScreen();
    QObject::connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::screenSizeChanged, &view,
                     fitScreen);
    // tests that drive the real window read where the controls are from the app itself
    const QString layoutDumpPath = qEnvironmentVariable("PARLIVO_LAYOUT_DUMP");
    LayoutDump layoutDump(&view, layoutDumpPath);
    if (!layoutDumpPath.isEmpty() && !layoutDump.install())
        std::fprintf(stderr, "parlivo-mobile: PARLIVO_LAYOUT_DUMP: no signal pipe\n");
    view.show();
    // again on the screen it opened on
    fitScreen();
    // the first dump says that the app takes the signal from now on
    if (!layoutDumpPath.isEmpty()) layoutDump.write();

    platform::SingleInstance instance;
    if (!instancePath.isEmpty()) {
        if (instance.listen(instancePath, &instanceError)) {
            QObject::connect(&instance, &platform::SingleInstance::invoked, &view,
                             [&view, &life](const QStringList& arguments) {
                                 // a link clicked while the client runs: the same invocation as at start
                                 SimpleLogger::log(QStringLiteral("invocation handed over by a later start"));
                                 life.invoke(arguments);
                                 view.show();
                                 view.raise();
                                 view.requestActivate();
                             });
            QObject::connect(&instance, &platform::SingleInstance::rejected, &view,
                             [](const QString& reason) {
                                 SimpleLogger::log(QStringLiteral("instance socket: ") + reason);
                             });
        } else {
            std::fprintf(stderr, "parlivo-mobile: %s\n", qPrintable(instanceError));
        }
    }

    // the command line's link is the invocation that started the application
    life.invoke(invocation);
    return app.exec();
}
