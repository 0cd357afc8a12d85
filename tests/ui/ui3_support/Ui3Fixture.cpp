#include "Ui3Fixture.h"

#include "component/navigator/ViewNavigator.h"
#include "rtmp/amf/AmfValue.h"
#include "rtmp/client/MediaConnection.h"
#include "utilities/ParametersManager.h"
#include "views/BaseView.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QQmlComponent>
#include <QTest>
#include <QtEndian>

namespace ui3 {

// ---- pictures ----

QByteArray screenVideoKeyFrame(const QImage& source, int blockWidth, int blockHeight) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    Q_ASSERT(w % blockWidth == 0 && h % blockHeight == 0 && blockWidth % 16 == 0 && blockHeight % 16 == 0);
    QByteArray out;
    out.append(char(0x13)); // key frame, codec 3 (screen video)
    const auto put16 = [&out](quint16 v) {
        out.append(char(v >> 8));
        out.append(char(v & 0xff));
    };
    put16(quint16(((blockWidth / 16 - 1) << 12) | w));
    put16(quint16(((blockHeight / 16 - 1) << 12) | h));
    // block rows from the bottom of the picture up, each block's rows bottom-up
    for (int by = 0; by < h / blockHeight; ++by) {
        for (int bx = 0; bx < w / blockWidth; ++bx) {
            QByteArray pixels;
            pixels.reserve(blockWidth * blockHeight * 3);
            for (int row = 0; row < blockHeight; ++row) {
                const int y = h - 1 - (by * blockHeight + row);
                const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = bx * blockWidth; x < (bx + 1) * blockWidth; ++x) {
                    pixels.append(char(qBlue(line[x])));
                    pixels.append(char(qGreen(line[x])));
                    pixels.append(char(qRed(line[x])));
                }
            }
            const QByteArray zlib = qCompress(pixels).mid(4); // without Qt's length prefix
            put16(quint16(zlib.size()));
            out.append(zlib);
        }
    }
    return out;
}

QImage slide(const QSize& size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const int w = size.width();
    const int h = size.height();
    const int bar = h / 8;
    p.fillRect(QRect(0, 0, w, bar), QColor(0x1f, 0x3a, 0x5a));
    p.setPen(Qt::white);
    QFont f;
    f.setPixelSize(bar / 2);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(bar / 2, 0, w - bar, bar), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Quarterly review"));
    const int gap = h / 20;
    const int pw = (w - 3 * gap) / 2;
    const int ph = (h - bar - 3 * gap) / 2;
    p.fillRect(QRect(gap, bar + gap, pw, ph), QColor(220, 30, 30));
    p.fillRect(QRect(2 * gap + pw, bar + gap, pw, ph), QColor(30, 170, 60));
    p.fillRect(QRect(gap, bar + 2 * gap + ph, pw, ph), QColor(30, 60, 210));
    p.fillRect(QRect(2 * gap + pw, bar + 2 * gap + ph, pw, ph), QColor(240, 200, 20));
    return img;
}

QColor meanColour(const QImage& image, const QPoint& centre, int radius) {
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            if (!image.rect().contains(x, y)) continue;
            const QRgb c = image.pixel(x, y);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// ---- the media server ----

FakeMediaServer::FakeMediaServer() {
    auto factory = [this](const rtmp::Endpoint&) -> rtmp::Transport* {
        auto* client = new rtmp::PipeTransport;
        auto* serverEnd = new rtmp::PipeTransport;
        rtmp::PipeTransport::link(client, serverEnd);
        QObject::connect(client, &rtmp::Transport::connected, &server, [this, serverEnd] { server.attach(serverEnd); });
        return client;
    };
    rtmp::MediaConnection::registerTransport(QStringLiteral("rtmp"), factory);
    rtmp::MediaConnection::registerTransport(QStringLiteral("rtmpt"), factory);
    server.setConnectHandler([this](rtmp::ServerSession&, const rtmp::ConnectRequest&) {
        ++connects;
        return rtmp::ConnectDecision::accept();
    });
    connect(&server, &rtmp::RtmpServer::clientConnected, this, [this](rtmp::ServerSession* session) {
        if (app_.isEmpty()) app_ = session->app();
        lastClientId_ = QStringLiteral("client-%1").arg(nextClient_++);
        session->callVariant(QStringLiteral("setClientId"), {lastClientId_});
        session->callVariant(QStringLiteral("onClientConnectivityCheck"), {});
    });
    server.setDefaultCallHandler([this](rtmp::ServerSession& s, rtmp::ServerCall& call) { onCall(s, call); });
    // the client's liveness watch wants to hear from the server well within 20 s
    pingTimer_.setInterval(5000);
    connect(&pingTimer_, &platform::Timer::timeout, this, [this] {
        for (rtmp::ServerSession* s : server.clients()) s->callVariant(QStringLiteral("onClientConnectivityCheck"), {});
    });
    pingTimer_.start();
}

FakeMediaServer::~FakeMediaServer() {
    rtmp::MediaConnection::registerTransport(QStringLiteral("rtmp"), {});
    rtmp::MediaConnection::registerTransport(QStringLiteral("rtmpt"), {});
}

void FakeMediaServer::onCall(rtmp::ServerSession& session, rtmp::ServerCall& call) {
    QVariantList args;
    for (const rtmp::AmfValue& a : call.arguments) args << a.toQVariant();
    calls << Call{session.id(), call.method, args};
    if (call.method == QLatin1String("getChatHistory")) {
        session.callVariant(QStringLiteral("receiveChatHistory"), {QVariant(chatHistory)});
    } else if (call.method == QLatin1String("createChatMessage") && relayChat && args.size() >= 5) {
        const QVariantMap chat{{QStringLiteral("chatId"), args[0]},
                               {QStringLiteral("content"), args[1]},
                               {QStringLiteral("participantName"), args[2]},
                               {QStringLiteral("clientId"), args[3]},
                               {QStringLiteral("clientMeetingMode"), args[4]}};
        for (rtmp::ServerSession* s : server.clients()) s->callVariant(QStringLiteral("receiveChat"), {chat});
    }
}

QList<FakeMediaServer::Call> FakeMediaServer::callsOf(const QString& method) const {
    QList<Call> out;
    for (const Call& c : calls)
        if (c.method == method) out << c;
    return out;
}

rtmp::ServerSession* FakeMediaServer::lastClient() const {
    const QList<rtmp::ServerSession*> all = const_cast<rtmp::RtmpServer&>(server).clients();
    return all.isEmpty() ? nullptr : all.last();
}

void FakeMediaServer::callClient(const QString& method, const QVariantList& arguments) {
    for (rtmp::ServerSession* s : server.clients()) s->callVariant(method, arguments);
}

rtmp::LocalPublisher* FakeMediaServer::publish(const QString& name) { return server.publishLocal(app_, name); }

void FakeMediaServer::dropClients() {
    for (rtmp::ServerSession* s : server.clients()) s->disconnect(QStringLiteral("dropped by the test"));
}

QStringList FakeMediaServer::playedStreams() const {
    rtmp::ServerSession* s = lastClient();
    return s ? s->playedStreams() : QStringList();
}

// ---- environment ----

void settle(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void advance(platform::VirtualClock& clock, qint64 ms, qint64 step) {
    for (qint64 done = 0; done < ms; done += step) {
        clock.advance(std::min(step, ms - done));
        settle(5);
    }
}

bool pumpUntil(platform::VirtualClock& clock, const std::function<bool()>& done, qint64 ms) {
    for (qint64 t = 0; t <= ms; t += 50) {
        settle(5);
        if (done()) return true;
        clock.advance(50);
    }
    return done();
}

void setMeetingParameters(const QString& extra) {
    ParametersManager::resetForTests();
    QString query = QStringLiteral(
        "rtmpUrl=H&directory=%2Fui3%2Froom&meetingMode=participant&attendeeName=Ann&hostId=h1&userPin=1717&"
        "protocols=rtmp&ports=1935&connectionDelays=3000&desktopStream=desktop&audioStream=conference&"
        "chatEnabled=true&participantListVisible=true&showAudioListenButton=true");
    if (!extra.isEmpty()) query += QLatin1Char('&') + extra;
    ParametersManager::setParamsFromQueryString(query);
}

void useDevice(const QString& profile, platform::Orientation orientation) {
    platform::DeviceProfile p = *platform::DeviceInfo::profileByName(profile);
    p.orientation = orientation;
    platform::DeviceInfo::instance().setProfile(p);
}

// ---- screen host ----

ScreenHost::ScreenHost(const QString& screenName) {
    window_.setColor(Qt::black);
    // the module's own files import it by name, as the application's engine lets them
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine_);
    component.setData(QStringLiteral("import QtQuick\nimport Parlivo\n"
                                     "ViewNavigator { objectName: \"stack\"; firstView: \"%1\" }\n")
                          .arg(screenName)
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/ui3/host.qml")));
    if (component.isError()) qWarning() << component.errorString();
    QObject* made = component.create();
    stack_ = qobject_cast<ViewNavigator*>(made);
    root_ = stack_;
    if (root_) root_->setParentItem(window_.contentItem());
    fitWindow();
    sizeConnection_ = QObject::connect(&platform::DeviceInfo::instance(), &platform::DeviceInfo::stageSizeChanged,
                                       &window_, [this] { fitWindow(); });
    window_.show();
    if (!QTest::qWaitForWindowExposed(&window_)) qWarning() << "window not exposed";
}

ScreenHost::~ScreenHost() {
    QObject::disconnect(sizeConnection_);
    delete root_;
    settle(2);
}

void ScreenHost::fitWindow() {
    const QSizeF stage = platform::DeviceInfo::instance().stageSize();
    window_.resize(stage.toSize());
    if (root_) root_->setSize(stage);
}

BaseView* ScreenHost::view() const { return stack_ ? stack_->activeView() : nullptr; }

QQuickItem* ScreenHost::find(const QString& objectName) const {
    BaseView* v = view();
    return v ? v->findChild<QQuickItem*>(objectName) : nullptr;
}

QImage ScreenHost::grab() { return window_.grabWindow().convertToFormat(QImage::Format_RGB32); }

QString ScreenHost::screenshot(const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    grab().save(path);
    return path;
}

QPoint ScreenHost::centreOf(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void ScreenHost::click(const QQuickItem* item) { QTest::mouseClick(&window_, Qt::LeftButton, {}, centreOf(item)); }

} // namespace ui3
