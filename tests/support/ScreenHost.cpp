#include "ScreenHost.h"

#include "ApplicationLife.h"
#include "EventLoop.h"
#include "ParlivoMobile.h"
#include "UiInput.h"
#include "component/DeviceScreen.h"
#include "component/navigator/TabbedViewNavigator.h"
#include "component/navigator/ViewNavigator.h"
#include "model/StreamViewerModelLocator.h"
#include "platform/Browser.h"
#include "platform/LocalStore.h"
#include "platform/Settings.h"
#include "utilities/Language.h"
#include "utilities/ParametersManager.h"
#include "utilities/SharedObjectManager.h"
#include "utilities/logging/SimpleLogger.h"
#include "views/BaseView.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>

namespace testsupport {

namespace {
QTemporaryDir* dataDir() {
    static QTemporaryDir* dir = new QTemporaryDir();
    return dir;
}
const QString kImportPath = QStringLiteral("qrc:/qt/qml");
} // namespace

// ---- program and device ----

void initTestProgram() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    platform::Settings::instance().setValue(platform::Settings::DataDir, dataDir()->path());
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.binding.removal.info=false"));
    // the tests read the English texts; a test that wants another language asks for it
    useLanguage(QStringLiteral("en"));
}

QString useLanguage(const QString& code) {
    return Language::use(code);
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
    useDevice(profile);
    ApplicationLife::instance().resetForTests();
    platform::Browser::setOpener({});
    useLanguage(QStringLiteral("en"));
}

void useDevice(const QString& profile, platform::Orientation orientation) {
    auto p = platform::DeviceInfo::profileByName(profile);
    QVERIFY2(p.has_value(), qPrintable(profile));
    p->orientation = orientation;
    platform::DeviceInfo::instance().setProfile(*p);
}

void useStoreIn(const QTemporaryDir& dir) {
    platform::Settings::instance().setValue(platform::Settings::DataDir, dir.path());
}

void clearStore() {
    platform::LocalStore& store = SharedObjectManager::readSO();
    for (const QString& key : store.keys())
        store.remove(key);
    QVERIFY(SharedObjectManager::flushSO());
}

// ---- screenshots ----

QString screenshotDir() {
    const QString dir = qEnvironmentVariable(
        "PARLIVO_SCREENSHOT_DIR", QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    QDir().mkpath(dir);
    return dir;
}

QString saveScreenshot(const QImage& image, const QString& name) {
    const QString path = screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    if (image.isNull() || !image.save(path)) {
        qWarning("could not save %s", qPrintable(path));
        return QString();
    }
    return path;
}

QString screenshot(QQuickWindow* window, const QString& name) {
    settle();
    return saveScreenshot(window->grabWindow(), name);
}

// ---- one screen ----

ScreenHost::ScreenHost(QQmlEngine* engine)
    : ownEngine_(engine ? nullptr : std::make_unique<QQmlEngine>()),
      engine_(engine ? engine : ownEngine_.get()) {
    setUp();
}

ScreenHost::ScreenHost(const QString& firstScreen)
    : ownEngine_(std::make_unique<QQmlEngine>()), engine_(ownEngine_.get()) {
    setUp();
    QQmlComponent component(engine_);
    component.setData(QStringLiteral("import QtQuick\nimport Parlivo\n"
                                     "ViewNavigator { objectName: \"stack\"; firstView: \"%1\" }\n")
                          .arg(firstScreen)
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/test/host.qml")));
    if (component.isError()) qWarning() << component.errorString();
    stack_ = qobject_cast<ViewNavigator*>(component.create());
    if (stack_) stack_->setParentItem(window_.contentItem());
    fitWindow();
    window_.show();
    if (!QTest::qWaitForWindowExposed(&window_)) qWarning() << "window not exposed";
}

void ScreenHost::setUp() {
    // the module's own files import it by name, as the application's engine lets them
    if (ownEngine_) ownEngine_->addImportPath(kImportPath);
    window_.setColor(Qt::black);
    fitWindow();
    sizeConnection_ =
        QObject::connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::stageSizeChanged, &window_,
                         [this] { fitWindow(); });
}

ScreenHost::~ScreenHost() {
    QObject::disconnect(sizeConnection_);
    if (screen_) {
        screen_->removedFromContainer();
        releaseScene(window_, screen_.data());
    }
    if (stack_) releaseScene(window_, stack_.data());
}

void ScreenHost::fitWindow() {
    const QSizeF stage = platform::DeviceInfo::instance().stageSize();
    window_.resize(stage.toSize());
    if (stack_) stack_->setSize(stage);
    if (screen_) screen_->setSize(stage);
}

BaseView* ScreenHost::show(const QString& typeName, ViewNavigator* container) {
    QQmlComponent component(engine_);
    component.setData(QStringLiteral("import Parlivo\n%1 {}\n").arg(typeName).toUtf8(),
                      QUrl(QStringLiteral("qrc:/test/%1.qml").arg(typeName)));
    QObject* object = component.create();
    if (!object) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    auto* screen = qobject_cast<BaseView*>(object);
    if (!screen) {
        delete object;
        return nullptr;
    }
    screen_ = screen;
    screen->setParentItem(window_.contentItem());
    screen->setSize(window_.size());
    window_.show();
    if (!QTest::qWaitForWindowExposed(&window_)) return nullptr;
    screen->addedToContainer(container);
    return screen;
}

BaseView* ScreenHost::view() const {
    return stack_ ? stack_->activeView() : screen_.data();
}

QQuickItem* ScreenHost::find(const QString& objectName) const {
    BaseView* v = view();
    return v ? v->findChild<QQuickItem*>(objectName) : nullptr;
}

QImage ScreenHost::grab() {
    return window_.grabWindow().convertToFormat(QImage::Format_RGB32);
}

QString ScreenHost::screenshot(const QString& name) {
    return saveScreenshot(grab(), name);
}

QPoint ScreenHost::centreOf(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void ScreenHost::click(const QQuickItem* item) {
    if (!waitForLayout(&window_)) qWarning("the window did not lay out its items");
    QTest::mouseClick(&window_, Qt::LeftButton, {}, centreOf(item));
}

// ---- a piece of QML ----

QmlWindow::QmlWindow(const QString& body, QSize size) {
    view.engine()->addImportPath(kImportPath);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    view.setColor(QColor(0x20, 0x20, 0x20));
    const QString text = QStringLiteral("import QtQuick\nimport Parlivo\n") + body;
    view.setSource(
        QUrl(QStringLiteral("data:text/plain,") + QString::fromUtf8(QUrl::toPercentEncoding(text))));
    if (view.status() != QQuickView::Ready)
        for (const QQmlError& e : view.errors())
            qWarning("%s", qPrintable(e.toString()));
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) qWarning("window not exposed");
    settle();
}

QmlWindow::~QmlWindow() {
    releaseScene(view, view.rootObject());
}

void releaseScene(QQuickWindow& window, QQuickItem* root) {
    delete root;
    settle();
    if (!window.isExposed()) return;
    QSignalSpy synced(&window, &QQuickWindow::afterSynchronizing);
    window.update();
    if (!synced.wait(2000)) qWarning("the scene graph did not sync after its items were deleted");
}

// ---- the application ----

Shell::Shell() {
    engine.addImportPath(kImportPath);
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
TabbedViewNavigator* Shell::tabs() const {
    return app() ? app()->tabbedNavigator() : nullptr;
}
ViewNavigator* Shell::stack(int index) const {
    return tabs() ? tabs()->navigatorAt(index) : nullptr;
}
BaseView* Shell::screen(int index) const {
    return stack(index) ? stack(index)->activeView() : nullptr;
}

} // namespace testsupport
