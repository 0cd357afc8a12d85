#include "HttpClient.h"

#include "Logging.h"
#include "Timer.h"
#include "Tls.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform {

HttpClient& HttpClient::instance() {
    // Parented to the application object so the network manager goes before Qt's own teardown.
    static QPointer<HttpClient> client;
    if (!client) client = new HttpClient(QCoreApplication::instance());
    return *client;
}

HttpClient::HttpClient(QObject* parent) : QObject(parent), nam_(new QNetworkAccessManager(this)) {
    nam_->setAutoDeleteReplies(false);
    // Idle keep-alive connections sit in Qt's per-thread cache and are closed when that thread's storage
    // ends, after the application object is gone; a TLS socket closed then warns of a null receiver. So
    // they are closed while the application still exists.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &HttpClient::closeIdleConnections);
}

void HttpClient::closeIdleConnections() {
    nam_->clearConnectionCache();
}

HttpClient::~HttpClient() {
    // Replies die with the manager; nothing is reported for them any more.
    for (auto& [id, p] : pending_) {
        p.reply->disconnect(this);
        p.reply->abort();
    }
}

bool HttpClient::allowed(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QByteArray HttpClient::encodeFields(const HttpFields& fields) {
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty()) out += '&';
        out += QUrl::toPercentEncoding(name);
        out += '=';
        out += QUrl::toPercentEncoding(value);
    }
    return out;
}

QUrl HttpClient::withQueryFields(const QUrl& url, const HttpFields& fields) {
    if (fields.isEmpty()) return url;
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) query += QLatin1Char('&');
    query += QString::fromLatin1(encodeFields(fields));
    QUrl out = url;
    out.setQuery(query, QUrl::StrictMode);
    return out;
}

static QNetworkRequest makeRequest(const QUrl& url) {
    QNetworkRequest request(url);
    if (url.scheme() == QLatin1String("https")) request.setSslConfiguration(trustedSslConfiguration());
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("ParlivoMobile"));
    return request;
}

quint64 HttpClient::get(const QUrl& url, QObject* context, Callback done, int idleTimeoutMs) {
    if (!allowed(url)) {
        qCWarning(lcHttp) << "refused request to" << url.toDisplayString();
        return 0;
    }
    return start(nam_->get(makeRequest(url)), idleTimeoutMs, context, std::move(done), false);
}

quint64 HttpClient::postForm(const QUrl& url, const HttpFields& fields, int idleTimeoutMs, QObject* context,
                             Callback done) {
    if (!allowed(url)) {
        qCWarning(lcHttp) << "refused request to" << url.toDisplayString();
        return 0;
    }
    QNetworkRequest request = makeRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    return start(nam_->post(request, encodeFields(fields)), idleTimeoutMs, context, std::move(done), false);
}

bool HttpClient::getAndForget(const QUrl& url, const HttpFields& queryFields) {
    const QUrl full = withQueryFields(url, queryFields);
    if (!allowed(full)) {
        qCWarning(lcHttp) << "refused request to" << url.toDisplayString();
        return false;
    }
    // An unreachable endpoint must not pile up requests without end.
    if (forgetPending_ >= kMaxForgetPending) return false;
    ++forgetPending_;
    start(nam_->get(makeRequest(full)), kForgetIdleTimeoutMs, nullptr, {}, true);
    return true;
}

quint64 HttpClient::start(QNetworkReply* reply, int idleTimeoutMs, QObject* context, Callback done,
                          bool forget) {
    const quint64 id = nextId_++;
    Pending& p = pending_[id];
    p.reply = reply;
    p.idleTimeoutMs = idleTimeoutMs;
    p.context = context;
    p.hasContext = context != nullptr;
    p.forget = forget;
    p.done = std::move(done);
    if (idleTimeoutMs > 0) {
        p.idle = new Timer(this);
        p.idle->setSingleShot(true);
        connect(p.idle, &Timer::timeout, this, [this, id] { onIdle(id); });
        p.idle->start(idleTimeoutMs);
    }
    connect(reply, &QNetworkReply::readyRead, this, [this, id] { onReadyRead(id); });
    connect(reply, &QNetworkReply::finished, this, [this, id] { onFinished(id); });
    connect(reply, &QNetworkReply::sslErrors, this, [reply](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            qCWarning(lcHttp) << "TLS:" << reply->url().host() << e.errorString();
    });
    return id;
}

void HttpClient::onReadyRead(quint64 id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    Pending& p = it->second;
    const QByteArray chunk = p.reply->readAll();
    if (chunk.isEmpty()) return;
    if (p.idle) p.idle->start(p.idleTimeoutMs);
    if (p.body.size() + chunk.size() > maxBodyBytes_) {
        p.tooLarge = true;
        p.reply->abort(); // reports through onFinished
        return;
    }
    p.body += chunk;
    emit bytesReceived(id, p.body.size());
}

void HttpClient::onIdle(quint64 id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    it->second.timedOut = true;
    it->second.reply->abort();
}

void HttpClient::onFinished(quint64 id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    Pending p = std::move(it->second);
    pending_.erase(it);
    if (p.idle) {
        p.idle->stop();
        p.idle->deleteLater();
    }
    if (!p.timedOut && !p.tooLarge) {
        const QByteArray rest = p.reply->readAll();
        if (p.body.size() + rest.size() > maxBodyBytes_)
            p.tooLarge = true;
        else
            p.body += rest;
    }

    HttpResult result;
    result.status = p.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = std::move(p.body);
    result.timedOut = p.timedOut;
    if (p.timedOut)
        result.error = QStringLiteral("no data for %1 ms").arg(p.idleTimeoutMs);
    else if (p.tooLarge)
        result.error = QStringLiteral("answer larger than %1 bytes").arg(maxBodyBytes_);
    else if (p.reply->error() != QNetworkReply::NoError)
        result.error = p.reply->errorString();
    else if (result.status < 200 || result.status > 299)
        result.error = QStringLiteral("HTTP status %1").arg(result.status);
    result.ok = result.error.isEmpty();
    p.reply->deleteLater();

    if (p.forget) {
        --forgetPending_;
        if (!result.ok) qCDebug(lcHttp) << "report to" << p.reply->url().host() << "failed:" << result.error;
        return;
    }
    if (!result.ok) qCInfo(lcHttp) << "request to" << p.reply->url().host() << "failed:" << result.error;
    emit finished(id, result);
    if (p.done && (!p.hasContext || p.context)) p.done(result);
}

} // namespace platform
