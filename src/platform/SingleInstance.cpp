#include "SingleInstance.h"

#include "Timer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

namespace platform {

namespace {
constexpr char MAGIC[] = "PLVI";
constexpr int MAGIC_SIZE = 4;

void appendU32(QByteArray& out, quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

quint32 u32At(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}
} // namespace

QByteArray SingleInstance::encode(const QStringList& arguments) {
    QByteArray out(MAGIC, MAGIC_SIZE);
    appendU32(out, quint32(arguments.size()));
    for (const QString& a : arguments) {
        const QByteArray utf8 = a.toUtf8();
        appendU32(out, quint32(utf8.size()));
        out += utf8;
    }
    return out;
}

SingleInstance::Decode SingleInstance::decode(const QByteArray& bytes, QStringList* arguments,
                                              QString* error) {
    auto invalid = [error](const QString& why) {
        if (error) *error = why;
        return Decode::Invalid;
    };
    const qsizetype have = qMin<qsizetype>(bytes.size(), MAX_MESSAGE_BYTES + 1);
    // a wrong start is known as soon as it arrives, before the rest
    if (QByteArrayView(bytes).first(qMin<qsizetype>(have, MAGIC_SIZE)) !=
        QByteArrayView(MAGIC, qMin<qsizetype>(have, MAGIC_SIZE)))
        return invalid(QStringLiteral("not a hand-over"));
    if (have < MAGIC_SIZE + 4) return Decode::NeedMore;
    const quint32 count = u32At(bytes, MAGIC_SIZE);
    if (count > quint32(MAX_ARGUMENTS))
        return invalid(QStringLiteral("%1 arguments, at most %2").arg(count).arg(MAX_ARGUMENTS));
    qsizetype at = MAGIC_SIZE + 4;
    QStringList out;
    for (quint32 i = 0; i < count; ++i) {
        if (have - at < 4)
            return have > MAX_MESSAGE_BYTES ? invalid(QStringLiteral("hand-over too long"))
                                            : Decode::NeedMore;
        const quint32 length = u32At(bytes, at);
        at += 4;
        // checked before anything is read or kept, so a length cannot make us wait for or allocate more
        if (length > quint32(MAX_MESSAGE_BYTES) || at + qsizetype(length) > MAX_MESSAGE_BYTES)
            return invalid(QStringLiteral("hand-over too long"));
        if (have - at < qsizetype(length)) return Decode::NeedMore;
        out << QString::fromUtf8(bytes.constData() + at, qsizetype(length));
        at += length;
    }
    if (arguments) *arguments = out;
    return Decode::Done;
}

QString SingleInstance::socketPath(const QString& dataDir, QString* error) {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir()) {
        if (error) *error = QStringLiteral("no runtime folder for this user");
        return {};
    }
    QString name = QStringLiteral("parlivo-mobile");
    // each data folder is a profile of its own and gets its own instance
    if (!dataDir.isEmpty()) {
        const QByteArray key = QDir(dataDir).absolutePath().toUtf8();
        name +=
            QLatin1Char('-') +
            QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(12));
    }
    return QDir(runtime).filePath(name + QStringLiteral(".sock"));
}

bool SingleInstance::handOver(const QString& path, const QStringList& arguments, int timeoutMs,
                              QString* where, QString* error) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) {
        if (error) *error = socket.errorString();
        return false;
    }
    socket.write(encode(arguments));
    if (!socket.waitForBytesWritten(timeoutMs)) {
        if (error) *error = QStringLiteral("hand-over not sent: ") + socket.errorString();
        return false;
    }
    // the answer tells that the running instance took it (not only that the kernel did)
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < 64) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            if (error)
                *error = QStringLiteral("no answer from the running instance: ") + socket.errorString();
            return false;
        }
        answer += socket.read(64 - answer.size());
    }
    answer = answer.left(answer.indexOf('\n'));
    if (!answer.startsWith("ok ")) {
        if (error) *error = QStringLiteral("the running instance refused the hand-over");
        return false;
    }
    bool isNumber = false;
    const qint64 pid = answer.mid(3).toLongLong(&isNumber);
    if (where) *where = isNumber ? QStringLiteral("%1 (process %2)").arg(path).arg(pid) : path;
    socket.disconnectFromServer();
    return true;
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

bool SingleInstance::listen(const QString& path, QString* error) {
    // Asked first: listening replaces whatever file is at the path, even a running instance's socket.
    if (QFileInfo::exists(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) {
            if (error) *error = QStringLiteral("another instance listens at ") + path;
            return false;
        }
        // left behind by an instance that ended without closing it
        QLocalServer::removeServer(path);
    }
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        if (error) *error = server_->errorString();
        return false;
    }
    path_ = path;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (clients_ >= MAX_CLIENTS) {
            emit rejected(QStringLiteral("too many hand-overs at once"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++clients_;
        connect(socket, &QObject::destroyed, this, [this] { --clients_; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* timeout = new Timer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &Timer::timeout, socket, [this, socket] {
            emit rejected(QStringLiteral("hand-over not finished in time"));
            socket->abort();
            socket->deleteLater();
        });
        timeout->start(CLIENT_TIMEOUT_MS);
        if (socket->bytesAvailable() > 0) read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket) {
    // the socket's own buffer holds the message until it is whole; it may not outgrow the cap
    const QByteArray bytes = socket->peek(MAX_MESSAGE_BYTES + 1);
    QStringList arguments;
    QString error;
    switch (decode(bytes, &arguments, &error)) {
    case Decode::NeedMore:
        if (bytes.size() <= MAX_MESSAGE_BYTES) return;
        error = QStringLiteral("hand-over too long");
        [[fallthrough]];
    case Decode::Invalid:
        emit rejected(error);
        socket->abort();
        socket->deleteLater();
        return;
    case Decode::Done:
        break;
    }
    socket->readAll();
    socket->write("ok " + QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    socket->flush();
    socket->disconnectFromServer();
    // the timer goes with the socket; the socket goes once the peer has read the answer and closed
    for (Timer* t : socket->findChildren<Timer*>())
        t->stop();
    emit invoked(arguments);
}

} // namespace platform
