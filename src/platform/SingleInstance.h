#pragma once
// One running client per user (and per data folder): the first start listens on a local socket in the
// user's runtime folder; a later start hands its invocation arguments to it and ends.
//
// Wire form of a hand-over (both ends are this program, but the socket is reachable by any process of
// the user, so the reader is bounded): "PLVI", a 32-bit big-endian count, then per argument a 32-bit
// big-endian length and that many bytes of UTF-8. The listener answers "ok <pid>\n".

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int MAX_ARGUMENTS = 16;
    static constexpr int MAX_MESSAGE_BYTES = 64 * 1024;
    static constexpr int MAX_CLIENTS = 4;
    // a peer that connects and does not finish its message within this time is dropped
    static constexpr int CLIENT_TIMEOUT_MS = 3000;

    enum class Decode { NeedMore, Done, Invalid };

    static QByteArray encode(const QStringList& arguments);
    // Reads one hand-over from the start of `bytes`. Done fills `arguments`; Invalid fills `error`.
    static Decode decode(const QByteArray& bytes, QStringList* arguments, QString* error);

    // The socket's path for a data folder (empty: the default one), or empty with `error` when the
    // user has no runtime folder.
    static QString socketPath(const QString& dataDir, QString* error);

    // The second start's side: hands `arguments` to the instance listening at `path`. On success
    // `where` names the path and the running instance's process id.
    static bool handOver(const QString& path, const QStringList& arguments, int timeoutMs, QString* where,
                         QString* error);

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The first start's side. A socket left behind by an instance that is gone is replaced; one that
    // answers belongs to a running instance and is kept (false, with `error`).
    bool listen(const QString& path, QString* error);
    QString path() const { return path_; }

signals:
    // a later start handed these arguments over
    void invoked(const QStringList& arguments);
    // a peer sent something that is not a hand-over, or sent it too slowly
    void rejected(const QString& reason);

private:
    void accept();
    void read(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    QString path_;
    int clients_ = 0;
};

} // namespace platform
