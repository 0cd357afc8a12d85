#pragma once
// Shared pieces of the info and participants screen tests: an in-memory media server that every media
// connection of the client reaches (or none, when unreachable), the meeting's parameters, a store in a
// temporary directory, device profiles, a QML engine with the Parlivo module and the screenshots.

#include "model/StreamViewerModelLocator.h"
#include "platform/DeviceInfo.h"
#include "platform/LocalStore.h"
#include "platform/Settings.h"
#include "rtmp/client/MediaConnection.h"
#include "rtmp/server/RtmpServer.h"
#include "rtmp/transport/TransportPipe.h"
#include "utilities/ParametersManager.h"
#include "utilities/SharedObjectManager.h"
#include "views/BaseView.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace screens {

class FakeMediaServer {
public:
    FakeMediaServer() {
        rtmp::MediaConnection::registerTransport(
            QStringLiteral("rtmp"), [this](const rtmp::Endpoint&) -> rtmp::Transport* {
                auto* client = new rtmp::PipeTransport;
                if (!reachable) {
                    client->refuseNextOpen(QStringLiteral("connection refused"));
                    return client;
                }
                auto* serverEnd = new rtmp::PipeTransport;
                rtmp::PipeTransport::link(client, serverEnd);
                QObject::connect(client, &rtmp::Transport::connected, &server,
                                 [this, serverEnd] { server.attach(serverEnd); });
                return client;
            });
        server.setConnectHandler([](rtmp::ServerSession&, const rtmp::ConnectRequest&) {
            return rtmp::ConnectDecision::accept();
        });
    }
    ~FakeMediaServer() { rtmp::MediaConnection::registerTransport(QStringLiteral("rtmp"), {}); }

    bool reachable = true;
    rtmp::RtmpServer server;
};

// Lets the queued deliveries of the in-memory pipes and the deferred deletions run.
inline void settle(int rounds = 30) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The meeting: media server "H", application "d/r"; `extra` is more of the query string.
inline void meetingParameters(const QString& extra = QString()) {
    ParametersManager::resetForTests();
    ParametersManager::setParamsFromQueryString(
        QStringLiteral("rtmpUrl=H&directory=%2Fd%2Fr&meetingMode=participant&attendeeName=Ann&protocols=rtmp&"
                       "ports=1935&connectionDelays=5000") +
        (extra.isEmpty() ? QString() : QStringLiteral("&") + extra));
}
inline const QString kDirectory = QStringLiteral("/d/r");

// The local store lives in `dir` for the whole test; `clear` empties it.
inline void useStoreIn(const QTemporaryDir& dir) {
    platform::Settings::instance().setValue(platform::Settings::DataDir, dir.path());
}
inline void clearStore() {
    platform::LocalStore& store = SharedObjectManager::readSO();
    for (const QString& key : store.keys())
        store.remove(key);
    QVERIFY(SharedObjectManager::flushSO());
}
// The meeting's listening entry as the next run of the application would read it from disk.
inline QVariant listeningOnDisk(const QTemporaryDir& dir) {
    platform::LocalStore fresh(QString(SharedObjectManager::STORE_NAME), dir.path());
    return fresh.recordValue(kDirectory).value(SharedObjectManager::IS_LISTENING_ON_CONFERENCE);
}

inline void useDevice(const QString& name, bool portrait = true) {
    auto profile = platform::DeviceInfo::profileByName(name);
    QVERIFY2(profile.has_value(), qPrintable(name));
    profile->orientation = portrait ? platform::Orientation::Default : platform::Orientation::RotatedLeft;
    platform::DeviceInfo::instance().setProfile(*profile);
}

// Where the screenshots go: beside the test binary, in the build tree.
inline QString saveScreenshot(const QImage& image, const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return image.save(path) ? path : QString();
}

// Pixel colours of an image: a screen that drew nothing has one.
inline int distinctColours(const QImage& image, int step = 4) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += step)
        for (int x = 0; x < image.width(); x += step)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// A window of the stage's size showing `screen`, added to its container as a stack would.
struct ScreenWindow {
    explicit ScreenWindow(QQmlEngine& engine) : engine(engine) {
        const QSize stage = platform::DeviceInfo::instance().stageSize().toSize();
        window.resize(stage);
        window.setColor(Qt::black);
    }
    ~ScreenWindow() {
        if (screen) {
            screen->removedFromContainer();
            delete screen;
        }
    }
    template <class T> T* show(const QString& typeName) {
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import Parlivo\n%1 {}\n").arg(typeName).toUtf8(),
                          QUrl(QStringLiteral("qrc:/ui2-test/%1.qml").arg(typeName)));
        QObject* object = component.create();
        if (!object) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        screen = qobject_cast<BaseView*>(object);
        if (!screen) {
            delete object;
            return nullptr;
        }
        screen->setParentItem(window.contentItem());
        screen->setSize(window.size());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
        screen->addedToContainer(navigator);
        return qobject_cast<T*>(screen);
    }
    QImage grab() { return window.grabWindow(); }

    QQmlEngine& engine;
    QQuickWindow window;
    BaseView* screen = nullptr;
    ViewNavigator* navigator = nullptr;
};

} // namespace screens
