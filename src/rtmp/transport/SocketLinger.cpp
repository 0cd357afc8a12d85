#include "rtmp/transport/SocketLinger.h"

#include "rtmp/Logging.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <atomic>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#endif

namespace rtmp {

namespace {

std::atomic<int> g_lingering{0};

// Ends our sending side only: the peer reads to the end of what we sent, then sees the end.
void shutdownSending(QTcpSocket* socket) {
#if defined(Q_OS_UNIX)
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0 && ::shutdown(int(fd), SHUT_WR) == 0) return;
#endif
    // Without a half close: the full close after the flush is the best left.
    socket->disconnectFromHost();
}

} // namespace

void SocketLinger::start(QTcpSocket* socket, int timeoutMs, QByteArray toWrite, AnswerCheck answered) {
    if (!socket) return;
    new SocketLinger(socket, timeoutMs, std::move(toWrite), std::move(answered));
}

int SocketLinger::count() {
    return g_lingering.load();
}

SocketLinger::SocketLinger(QTcpSocket* socket, int timeoutMs, QByteArray toWrite, AnswerCheck answered)
    : socket_(socket), toWrite_(std::move(toWrite)), answered_(std::move(answered)) {
    ++g_lingering;
    // Owned by the application object, so a socket still lingering at exit is deleted with it.
    if (QCoreApplication* app = QCoreApplication::instance(); app && app->thread() == thread())
        setParent(app);
    socket->setParent(this);
    connect(socket, &QIODevice::readyRead, this, &SocketLinger::onReadyRead);
    connect(socket, &QIODevice::bytesWritten, this, &SocketLinger::stepSoon);
    connect(socket, &QAbstractSocket::disconnected, this, &SocketLinger::finish);
    connect(socket, &QAbstractSocket::errorOccurred, this, &SocketLinger::finish);
    if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
        connect(ssl, &QSslSocket::encrypted, this, &SocketLinger::onUsable);
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, &SocketLinger::stepSoon);
    } else {
        connect(socket, &QAbstractSocket::connected, this, &SocketLinger::onUsable);
    }
    timer_.setSingleShot(true);
    connect(&timer_, &platform::Timer::timeout, this, [this] {
        qCInfo(lcTransport) << "closing a socket after" << timer_.interval() << "ms with"
                            << (socket_ ? socket_->bytesToWrite() : 0) << "bytes still unsent or unanswered";
        finish();
    });
    timer_.start(timeoutMs);
    if (socket->state() == QAbstractSocket::UnconnectedState)
        QMetaObject::invokeMethod(this, &SocketLinger::finish, Qt::QueuedConnection);
    else if (usable())
        onUsable();
}

SocketLinger::~SocketLinger() {
    --g_lingering;
}

bool SocketLinger::usable() const {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return false;
    const auto* ssl = qobject_cast<const QSslSocket*>(socket_.data());
    return !ssl || ssl->isEncrypted();
}

bool SocketLinger::flushed() const {
    if (socket_->bytesToWrite() > 0) return false;
    const auto* ssl = qobject_cast<const QSslSocket*>(socket_.data());
    return !ssl || ssl->encryptedBytesToWrite() == 0;
}

void SocketLinger::onUsable() {
    if (done_ || written_ || !usable()) return;
    written_ = true;
    if (!toWrite_.isEmpty()) socket_->write(std::exchange(toWrite_, QByteArray()));
    socket_->flush();
    stepSoon();
}

void SocketLinger::stepSoon() {
    // Not from inside the socket's signals: TLS reports plain bytes written before it has handed their
    // encrypted form to the system, so the counts only tell the truth once it has returned.
    if (stepQueued_) return;
    stepQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            stepQueued_ = false;
            step();
        },
        Qt::QueuedConnection);
}

void SocketLinger::step() {
    if (done_ || !written_ || shut_ || answered_ || !socket_ || !flushed()) return;
    shut_ = true;
    shutdownSending(socket_);
}

void SocketLinger::onReadyRead() {
    if (done_ || !socket_) return;
    const QByteArray bytes = socket_->readAll();
    if (answered_ && answered_(bytes)) finish();
}

void SocketLinger::finish() {
    if (done_) return;
    done_ = true;
    timer_.stop();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
    deleteLater();
}

} // namespace rtmp
