// HttpClient against a small HTTP server on 127.0.0.1 that records every request byte for byte.

#include "interop_tls.h"
#include "platform/HttpClient.h"
#include "platform/Settings.h"
#include "platform/VirtualClock.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <functional>
#include <memory>

using platform::HttpClient;
using platform::HttpFields;
using platform::HttpResult;

Q_DECLARE_METATYPE(HttpFields)

namespace {

struct Request {
    QByteArray method;
    QByteArray target;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // names in lower case
};

QByteArray response(int status, const QByteArray& body, const QByteArray& reason = "X") {
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\nContent-Type: text/plain\r\n" +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Answers each complete request with what `answer` returns; an empty answer keeps the connection silent.
class MiniServer {
public:
    explicit MiniServer(std::unique_ptr<QTcpServer> server = std::make_unique<QTcpServer>())
        : server_(std::move(server)) {
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) {
                sockets << s;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { onData(s); });
            }
        });
    }
    bool listen() { return server_->listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server_->serverPort(); }
    QString url(const QString& scheme = QStringLiteral("http")) const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port());
    }

    std::function<QByteArray(const Request&)> answer = [](const Request&) { return response(200, "ok"); };
    QList<Request> requests;
    QList<QTcpSocket*> sockets;

private:
    void onData(QTcpSocket* s) {
        QByteArray& buf = buffers_[s];
        buf += s->readAll();
        for (;;) {
            const qsizetype end = buf.indexOf("\r\n\r\n");
            if (end < 0) return;
            Request r;
            const QList<QByteArray> lines = buf.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    r.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                     lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = r.headers.value("content-length", "0").toLongLong();
            if (buf.size() < end + 4 + length) return;
            r.body = buf.mid(end + 4, length);
            buf.remove(0, end + 4 + length);
            requests << r;
            const QByteArray out = answer(r);
            if (!out.isEmpty()) {
                s->write(out);
                s->disconnectFromHost();
            }
        }
    }
    std::unique_ptr<QTcpServer> server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

// Splits "a=1&b=2" into decoded pairs, exactly as a form or query decoder on the server would.
HttpFields decodeFields(const QByteArray& encoded) {
    HttpFields out;
    if (encoded.isEmpty()) return out;
    for (const QByteArray& item : encoded.split('&')) {
        const qsizetype eq = item.indexOf('=');
        out << qMakePair(QString::fromUtf8(QByteArray::fromPercentEncoding(item.left(eq))),
                         QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(eq + 1))));
    }
    return out;
}

void addHostileValueRows() {
    QTest::addColumn<HttpFields>("fields");
    QTest::newRow("plain") << HttpFields{{"email", "ann@x.test"}, {"directory", "/d/r"}};
    QTest::newRow("ampersand and equals") << HttpFields{{"event", "a&caller=forged"}, {"x", "k=v"}};
    QTest::newRow("hash") << HttpFields{{"event", "before#after"}, {"tail", "t"}};
    QTest::newRow("plus and space") << HttpFields{{"event", "1+1 = 2"}};
    QTest::newRow("percent") << HttpFields{{"event", "100% %41 %zz"}};
    QTest::newRow("non-ASCII") << HttpFields{{"name", QString::fromUtf8("Zoë 日本 \U0001F600")}};
    QTest::newRow("line breaks") << HttpFields{{"event", "a\r\nX-Injected: 1\r\n"}};
    QTest::newRow("question mark and slash") << HttpFields{{"event", "?/../x?y"}};
    QTest::newRow("empty value and odd name") << HttpFields{{"", ""}, {"a b&c", ""}};
}

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT
private slots:
    void init();
    void getAnswersWithTextAndStatus_data();
    void getAnswersWithTextAndStatus();
    void formFieldsArriveIntact_data();
    void formFieldsArriveIntact();
    void queryFieldsArriveIntact_data();
    void queryFieldsArriveIntact();
    void idleTimeOutGivesUpAfterSilence_data();
    void idleTimeOutGivesUpAfterSilence();
    void transportFailuresReported_data();
    void transportFailuresReported();
    void onlyWebAddressesRequested_data();
    void onlyWebAddressesRequested();
    void callbackDroppedWithItsContext();
    void oversizedAnswerFails();
    void forgottenRequestsAreBounded();
    void httpsVerifiedWithConfiguredCa_data();
    void httpsVerifiedWithConfiguredCa();
};

void TestHttpClient::init() {
    platform::Settings::instance().setValue(platform::Settings::CaFile, QString());
}

void TestHttpClient::getAnswersWithTextAndStatus_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::newRow("200") << 200 << QByteArray("rtmpUrl=media.test&directory=%2Fd") << true;
    QTest::newRow("200 empty") << 200 << QByteArray() << true;
    QTest::newRow("404 with body") << 404 << QByteArray("Error: no such meeting") << false;
    QTest::newRow("500") << 500 << QByteArray("boom") << false;
}

void TestHttpClient::getAnswersWithTextAndStatus() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    MiniServer server;
    QVERIFY(server.listen());
    server.answer = [&](const Request&) { return response(status, body); };
    HttpClient client;
    std::optional<HttpResult> result;
    QSignalSpy finished(&client, &HttpClient::finished);
    const quint64 id = client.get(QUrl(server.url() + "/api/parlivo/get_settings?id=123"), nullptr,
                                  [&](const HttpResult& r) { result = r; });
    QVERIFY(id != 0);
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    QCOMPARE(result->ok, ok);
    QCOMPARE(result->status, status);
    QCOMPARE(result->body, body);
    QCOMPARE(result->error.isEmpty(), ok);
    QVERIFY(!result->timedOut);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toULongLong(), id);
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(server.requests[0].method, QByteArray("GET"));
    QCOMPARE(server.requests[0].target, QByteArray("/api/parlivo/get_settings?id=123"));
    QCOMPARE(client.pendingCount(), 0);
}

void TestHttpClient::formFieldsArriveIntact_data() {
    addHostileValueRows();
}

void TestHttpClient::formFieldsArriveIntact() {
    QFETCH(HttpFields, fields);
    MiniServer server;
    QVERIFY(server.listen());
    HttpClient client;
    bool done = false;
    client.postForm(QUrl(server.url() + "/api/parlivo/externalsystem/index?API=CreateAccount"), fields, 10000,
                    nullptr, [&](const HttpResult& r) { done = r.ok; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QCOMPARE(server.requests.size(), 1);
    const Request& r = server.requests[0];
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.target, QByteArray("/api/parlivo/externalsystem/index?API=CreateAccount"));
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(decodeFields(r.body), fields);
    for (char c : r.body)
        QVERIFY2(QByteArray("\r\n #+").indexOf(c) < 0, r.body.constData());
}

void TestHttpClient::queryFieldsArriveIntact_data() {
    addHostileValueRows();
}

void TestHttpClient::queryFieldsArriveIntact() {
    QFETCH(HttpFields, fields);
    MiniServer server;
    QVERIFY(server.listen());
    HttpClient client;
    QVERIFY(client.getAndForget(QUrl(server.url() + "/meeting/log_state?fixed=1"), fields));
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
    const QByteArray target = server.requests[0].target;
    QVERIFY2(target.startsWith("/meeting/log_state?fixed=1&"), target.constData());
    const QByteArray query = target.mid(target.indexOf('?') + 1);
    QCOMPARE(decodeFields(query), (HttpFields{{"fixed", "1"}} + fields));
    QTRY_COMPARE_WITH_TIMEOUT(client.pendingCount(), 0, 10000);
}

void TestHttpClient::idleTimeOutGivesUpAfterSilence_data() {
    QTest::addColumn<int>("dataAtMs"); // when part of an answer arrives; -1: nothing ever arrives
    QTest::addColumn<qint64>("expectedGiveUpAtMs");
    QTest::newRow("silent") << -1 << qint64(10000);
    QTest::newRow("part of an answer at 5000 ms") << 5000 << qint64(15000);
}

void TestHttpClient::idleTimeOutGivesUpAfterSilence() {
    QFETCH(int, dataAtMs);
    QFETCH(qint64, expectedGiveUpAtMs);
    platform::VirtualClock clock;
    MiniServer server;
    QVERIFY(server.listen());
    server.answer = [](const Request&) { return QByteArray(); };
    HttpClient client;
    std::optional<HttpResult> result;
    QSignalSpy received(&client, &HttpClient::bytesReceived);
    client.postForm(QUrl(server.url() + "/form"), {{"a", "1"}}, 10000, nullptr,
                    [&](const HttpResult& r) { result = r; });
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
    if (dataAtMs >= 0) {
        clock.advance(dataAtMs);
        server.sockets[0]->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        QVERIFY(received.wait(10000));
    }
    clock.advance(expectedGiveUpAtMs - 1 - clock.monotonicMs());
    QCoreApplication::processEvents();
    QVERIFY(!result.has_value());
    clock.advance(1);
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    QVERIFY(result->timedOut);
    QVERIFY(!result->ok);
    QCOMPARE(result->error, QStringLiteral("no data for 10000 ms"));
    QCOMPARE(result->body, dataAtMs >= 0 ? QByteArray("abc") : QByteArray());
}

void TestHttpClient::transportFailuresReported_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("connection refused") << "refused";
    QTest::newRow("closed without an answer") << "closed";
    QTest::newRow("not HTTP") << "garbage";
}

void TestHttpClient::transportFailuresReported() {
    QFETCH(QString, kind);
    MiniServer server;
    QVERIFY(server.listen());
    QString url = server.url() + "/x";
    if (kind == "refused") {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort());
        probe.close();
    } else if (kind == "closed") {
        server.answer = [&](const Request&) {
            server.sockets.last()->abort();
            return QByteArray();
        };
    } else {
        server.answer = [](const Request&) { return QByteArray("SSH-2.0-nothing-like-http\r\n\r\n"); };
    }
    HttpClient client;
    std::optional<HttpResult> result;
    client.get(QUrl(url), nullptr, [&](const HttpResult& r) { result = r; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    QVERIFY(!result->ok);
    QCOMPARE(result->status, 0);
    QVERIFY(!result->error.isEmpty());
    QVERIFY(!result->timedOut);
}

void TestHttpClient::onlyWebAddressesRequested_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("data") << "data:text/plain,hello";
    QTest::newRow("ftp") << "ftp://127.0.0.1/x";
    QTest::newRow("no host") << "http:///x";
    QTest::newRow("empty") << "";
}

void TestHttpClient::onlyWebAddressesRequested() {
    QFETCH(QString, address);
    HttpClient client;
    bool called = false;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused request"));
    QCOMPARE(client.get(QUrl(address), nullptr, [&](const HttpResult&) { called = true; }), quint64(0));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused request"));
    QCOMPARE(client.postForm(QUrl(address), {}, 0, nullptr, [&](const HttpResult&) { called = true; }),
             quint64(0));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused request"));
    QVERIFY(!client.getAndForget(QUrl(address), {{"a", "b"}}));
    QCOMPARE(client.pendingCount(), 0);
    QVERIFY(!called);
}

void TestHttpClient::callbackDroppedWithItsContext() {
    MiniServer server;
    QVERIFY(server.listen());
    server.answer = [](const Request&) { return QByteArray(); };
    HttpClient client;
    QSignalSpy finished(&client, &HttpClient::finished);
    bool called = false;
    auto context = std::make_unique<QObject>();
    client.get(QUrl(server.url()), context.get(), [&](const HttpResult&) { called = true; });
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
    context.reset();
    server.sockets[0]->write(response(200, "late"));
    server.sockets[0]->disconnectFromHost();
    QVERIFY(finished.wait(10000));
    QVERIFY(!called);
}

void TestHttpClient::oversizedAnswerFails() {
    MiniServer server;
    QVERIFY(server.listen());
    server.answer = [](const Request&) { return response(200, QByteArray(5000, 'x')); };
    HttpClient client;
    client.setMaxBodyBytes(1000);
    std::optional<HttpResult> result;
    client.get(QUrl(server.url()), nullptr, [&](const HttpResult& r) { result = r; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    QVERIFY(!result->ok);
    QVERIFY(result->body.size() <= 1000);
    QVERIFY(result->error.contains("1000"));
}

void TestHttpClient::forgottenRequestsAreBounded() {
    MiniServer server;
    QVERIFY(server.listen());
    server.answer = [](const Request&) { return QByteArray(); };
    HttpClient client;
    for (int i = 0; i < HttpClient::kMaxForgetPending; ++i)
        QVERIFY(client.getAndForget(QUrl(server.url()), {{"i", QString::number(i)}}));
    QVERIFY(!client.getAndForget(QUrl(server.url()), {{"i", "over"}}));
    QCOMPARE(client.pendingCount(), HttpClient::kMaxForgetPending);
    // Once the first ones are answered there is room again.
    QTRY_VERIFY_WITH_TIMEOUT(!server.sockets.isEmpty(), 10000);
    server.sockets[0]->write(response(200, "ok"));
    server.sockets[0]->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(client.pendingCount() < HttpClient::kMaxForgetPending, 10000);
    QVERIFY(client.getAndForget(QUrl(server.url()), {{"i", "again"}}));
}

void TestHttpClient::httpsVerifiedWithConfiguredCa_data() {
    QTest::addColumn<QString>("caFile"); // "ours", "other" (a CA that did not sign the server) or ""
    QTest::addColumn<bool>("ok");
    QTest::newRow("system CAs only") << "" << false;
    QTest::newRow("the signing CA") << "ours" << true;
    QTest::newRow("an unrelated CA") << "other" << false;
}

void TestHttpClient::httpsVerifiedWithConfiguredCa() {
    QFETCH(QString, caFile);
    QFETCH(bool, ok);
    interop::TestCa ca, other;
    QVERIFY2(ca.create(), qPrintable(ca.error()));
    if (caFile == "other") QVERIFY2(other.create(), qPrintable(other.error()));

    auto tls = std::make_unique<QSslServer>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QFile cert(ca.certPath()), key(ca.keyPath());
    QVERIFY(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
    config.setLocalCertificate(QSslCertificate(cert.readAll()));
    config.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls->setSslConfiguration(config);
    MiniServer server(std::move(tls));
    QVERIFY(server.listen());

    platform::Settings::instance().setValue(platform::Settings::CaFile, caFile == "ours" ? ca.caCertPath()
                                                                        : caFile == "other"
                                                                            ? other.caCertPath()
                                                                            : QString());
    HttpClient client;
    std::optional<HttpResult> result;
    if (!ok) QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TLS:"));
    client.get(QUrl(server.url("https") + "/secure"), nullptr, [&](const HttpResult& r) { result = r; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
    QCOMPARE(result->ok, ok);
    QCOMPARE(server.requests.size(), ok ? 1 : 0);
    if (ok) QCOMPARE(result->body, QByteArray("ok"));
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
