#pragma once
// HTTP for the web API and the web log endpoint: GET with a text answer, POST of an HTML form, and a
// fire-and-forget GET. Only http and https addresses are requested; HTTPS peers are always verified
// against the system's CAs plus the CaFile setting. Answers arrive on the thread that owns the client.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

class Timer;

struct HttpResult {
    bool ok = false;       // a 2xx answer arrived in full
    int status = 0;        // the HTTP status, 0 when no answer arrived
    QByteArray body;       // what arrived of the answer's body
    QString error;         // why it failed; empty when ok
    bool timedOut = false; // given up after the idle time-out
    QString text() const { return QString::fromUtf8(body); }
};

// Named fields in order; names and values are percent-encoded when sent, so no character of a value can
// add a field, end the query or change the address.
using HttpFields = QList<QPair<QString, QString>>;

class HttpClient : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const HttpResult&)>;

    // The application's client; lives as long as the application object.
    static HttpClient& instance();

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // Starts a GET of `url`. `done` runs once with the outcome unless `context` (when given) is destroyed
    // first. `idleTimeoutMs` > 0 gives up after that long without a received byte. Returns the request's
    // id, or 0 when the request is refused (not an http/https address): then nothing is reported.
    quint64 get(const QUrl& url, QObject* context, Callback done, int idleTimeoutMs = 0);
    // Starts a POST of `fields` as application/x-www-form-urlencoded to `url`.
    quint64 postForm(const QUrl& url, const HttpFields& fields, int idleTimeoutMs, QObject* context,
                     Callback done);
    // A GET of `url` with `queryFields` appended to its query; the outcome is ignored. False when refused,
    // or when too many such requests are still under way (the request is then dropped).
    bool getAndForget(const QUrl& url, const HttpFields& queryFields);
    // Closes the kept-alive connections now (done by itself when the application is about to quit).
    void closeIdleConnections();

    // "name=value&..." with every character outside A-Z a-z 0-9 - . _ ~ percent-encoded (UTF-8).
    static QByteArray encodeFields(const HttpFields& fields);
    // `url` with `fields` appended to whatever query it already has.
    static QUrl withQueryFields(const QUrl& url, const HttpFields& fields);

    // Answers larger than this are cut off and reported as failures.
    void setMaxBodyBytes(qint64 bytes) { maxBodyBytes_ = bytes; }
    int pendingCount() const { return int(pending_.size()); }

    static constexpr int kForgetIdleTimeoutMs = 30000;
    static constexpr int kMaxForgetPending = 64;

signals:
    void finished(quint64 id, const platform::HttpResult& result);
    // Bytes of the body received so far; each arrival restarts the idle time-out.
    void bytesReceived(quint64 id, qint64 total);

private:
    struct Pending {
        QNetworkReply* reply = nullptr;
        Timer* idle = nullptr;
        int idleTimeoutMs = 0;
        QPointer<QObject> context;
        bool hasContext = false;
        bool forget = false;
        bool timedOut = false;
        bool tooLarge = false;
        QByteArray body;
        Callback done;
    };
    quint64 start(QNetworkReply* reply, int idleTimeoutMs, QObject* context, Callback done, bool forget);
    void onReadyRead(quint64 id);
    void onFinished(quint64 id);
    void onIdle(quint64 id);
    static bool allowed(const QUrl& url);

    QNetworkAccessManager* nam_;
    std::map<quint64, Pending> pending_;
    quint64 nextId_ = 1;
    int forgetPending_ = 0;
    qint64 maxBodyBytes_ = 8 * 1024 * 1024;
};

} // namespace platform
