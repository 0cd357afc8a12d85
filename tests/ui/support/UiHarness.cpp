#include "UiHarness.h"

#include "ApplicationLife.h"
#include "ParlivoMobile.h"
#include "component/DeviceScreen.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "component/navigator/ViewNavigator.h"
#include "model/StreamViewerModelLocator.h"
#include "platform/Browser.h"
#include "platform/Settings.h"
#include "rtmp/server/ServerSession.h"
#include "utilities/ParametersManager.h"
#include "utilities/SharedObjectManager.h"
#include "utilities/logging/SimpleLogger.h"
#include "views/BaseView.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>

Q_IMPORT_QML_PLUGIN(ParlivoPlugin)

namespace ui {

namespace {
QTemporaryDir* dataDir() {
    static QTemporaryDir* dir = new QTemporaryDir();
    return dir;
}
} // namespace

void initTestProgram() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    platform::Settings::instance().setValue(platform::Settings::DataDir, dataDir()->path());
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.binding.removal.info=false"));
}

void setDevice(const QString& profile, platform::Orientation orientation) {
    auto p = platform::DeviceInfo::profileByName(profile);
    QVERIFY2(p.has_value(), qPrintable(profile));
    p->orientation = orientation;
    platform::DeviceInfo::instance().setProfile(*p);
}

void resetState(const QString& profile) {
    StreamViewerModelLocator::destroy();
    settle();
    ParametersManager::resetForTests();
    SimpleLogger::resetForTests();
    auto& settings = platform::Settings::instance();
    const QString data = settings.dataDir();
    settings.resetToDefaults();
    settings.setValue(platform::Settings::DataDir, data);
    setDevice(profile);
    ApplicationLife::instance().resetForTests();
    platform::Browser::setOpener({});
}

void settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

static void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
    if (!item) return;
    if (item->objectName() == name) out << item;
    for (QQuickItem* child : item->childItems()) collect(child, name, out);
}

QQuickItem* find(QQuickWindow* window, const QString& objectName) { return find(window->contentItem(), objectName); }

QQuickItem* find(QQuickItem* root, const QString& objectName) {
    QList<QQuickItem*> found;
    collect(root, objectName, found);
    for (QQuickItem* item : found)
        if (item->isVisible()) return item;
    return found.isEmpty() ? nullptr : found.first();
}

void tapAt(QQuickWindow* window, QPointF scenePoint) {
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, scenePoint.toPoint());
    settle();
}

void tap(QQuickWindow* window, QQuickItem* item) {
    QVERIFY(item);
    tapAt(window, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

void typeInto(QQuickWindow* window, QQuickItem* field, const QString& text) {
    tap(window, field);
    QTRY_VERIFY(field->hasActiveFocus());
    for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
    settle();
}

void pressEnter(QQuickWindow* window) {
    QTest::keyClick(window, Qt::Key_Return);
    settle();
}

QString screenshotDir() {
    const QString dir = qEnvironmentVariable("PARLIVO_SCREENSHOT_DIR", QDir::currentPath() + QStringLiteral("/screenshots"));
    QDir().mkpath(dir);
    return dir;
}

QString screenshot(QQuickWindow* window, const QString& name) {
    settle();
    const QString path = screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(path)) qWarning("could not save %s", qPrintable(path));
    return path;
}

QmlWindow::QmlWindow(const QString& body, QSize size) {
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    view.setColor(QColor(0x20, 0x20, 0x20));
    const QString text = QStringLiteral("import QtQuick\nimport Parlivo\n") + body;
    view.setSource(QUrl(QStringLiteral("data:text/plain,") + QString::fromUtf8(QUrl::toPercentEncoding(text))));
    if (view.status() != QQuickView::Ready)
        for (const QQmlError& e : view.errors()) qWarning("%s", qPrintable(e.toString()));
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) qWarning("window not exposed");
    settle();
}

QmlWindow::~QmlWindow() {
    releaseScene(view, view.rootObject());
}

void releaseScene(QQuickWindow& view, QQuickItem* root) {
    delete root;
    settle();
    if (!view.isExposed()) return;
    QSignalSpy synced(&view, &QQuickWindow::afterSynchronizing);
    view.update();
    if (!synced.wait(2000)) qWarning("the scene graph did not sync after its items were deleted");
}

Shell::Shell() {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Parlivo/ApplicationShell.qml")));
    root = qobject_cast<QQuickItem*>(component.create());
    if (!root)
        for (const QQmlError& e : component.errors())
            qWarning("%s", qPrintable(e.toString()));
    else {
        // as a view holds its root: found among the window's content
        root->setParent(view.contentItem());
        root->setParentItem(view.contentItem());
    }
    fitStage();
    // follows the device as it turns (no event processing here: this runs inside the screens' handlers)
    QObject::connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::screenSizeChanged, &view,
                     [this] { DeviceScreen::present(&view, root); });
    view.show();
    view.requestActivate();
    if (!QTest::qWaitForWindowActive(&view)) qWarning("window not active");
    settle();
}

Shell::~Shell() {
    // the shell's screens go first, while the application's objects still exist
    releaseScene(view, root);
}

void Shell::fitStage() {
    // the device's whole screen, drawn at its pixel ratio; the shell's navigator reports the stage
    DeviceScreen::present(&view, root);
    settle();
}

ParlivoMobile* Shell::app() const {
    return qobject_cast<ParlivoMobile*>(root.data());
}
TabbedViewNavigator* Shell::tabs() const { return app() ? app()->tabbedNavigator() : nullptr; }
ViewNavigator* Shell::stack(int index) const { return tabs() ? tabs()->navigatorAt(index) : nullptr; }
BaseView* Shell::screen(int index) const { return stack(index) ? stack(index)->activeView() : nullptr; }

FakeWebApi::FakeWebApi() {
    http.route(QStringLiteral("/api/parlivo/get_settings"), [this](const QHttpServerRequest& r) {
        settingsQueries << r.url().query(QUrl::FullyEncoded);
        return QHttpServerResponse("text/plain", settingsAnswer);
    });
    http.route(QStringLiteral("/api/parlivo/externalsystem/index"), QHttpServerRequest::Method::Post,
               [this](const QHttpServerRequest& r) {
                   signupBodies << r.body();
                   return QHttpServerResponse("text/plain", signupAnswer);
               });
    port = http.listen(QHostAddress::LocalHost, 0);
    platform::Settings::instance().setValue(platform::Settings::WebApiUrl, baseUrl());
}

MeetingServer::MeetingServer() {
    rtmp::ListenerConfig config;
    config.address = QHostAddress::LocalHost;
    QString error;
    listener = server.listen(config, &error);
    if (listener < 0) qWarning("meeting server: %s", qPrintable(error));
    server.setConnectHandler([this](rtmp::ServerSession&, const rtmp::ConnectRequest& request) {
        ++connects;
        attendeeNames << (request.arguments.size() > 1 ? request.arguments.at(1).toQVariant().toString() : QString());
        return rtmp::ConnectDecision::accept();
    });
}

quint16 MeetingServer::port() const { return server.port(listener); }

QByteArray MeetingServer::settings(const QString& extra) const {
    QString s = QStringLiteral("rtmpUrl=127.0.0.1&directory=%2Fparlivo%2Froom1&meetingMode=participant&protocols=rtmp&"
                               "ports=%1&connectionDelays=5000&meetingName=Weekly%20review")
                    .arg(port());
    if (!extra.isEmpty()) s += QLatin1Char('&') + extra;
    return s.toUtf8();
}

} // namespace ui
