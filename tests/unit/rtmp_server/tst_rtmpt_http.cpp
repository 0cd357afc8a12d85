// The tunnel's HTTP parsers: well-formed and hostile requests and responses, split at every byte.

#include "rtmp/rtmpt/RtmptHttp.h"

#include <QTest>

using namespace rtmp;

Q_DECLARE_METATYPE(rtmp::RtmptCommand)

namespace {

QByteArray req(const QByteArray& target, const QByteArray& body, const QByteArray& extra = {}) {
    return "POST " + target + " HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-fcs\r\n" + extra +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

struct Parsed {
    bool ok = true;
    int status = 0;
    QList<RtmptRequest> requests;
};

Parsed parseInPieces(const QByteArray& bytes, qsizetype piece, HttpLimits limits = {}) {
    RtmptRequestParser p(limits);
    Parsed out;
    for (qsizetype at = 0; at < bytes.size() && out.ok; at += piece) {
        out.ok = p.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
        while (p.hasRequest())
            out.requests.append(p.takeRequest());
    }
    out.status = p.errorStatus();
    return out;
}

} // namespace

class TestRtmptHttp : public QObject {
    Q_OBJECT
private slots:
    void requestForms_data();
    void requestForms();
    void pipelinedRequestsSurviveEverySplit();
    void hostileRequests_data();
    void hostileRequests();
    void garbageIsBoundedAndFailsEarly();
    void targetsThatAreNotTunnelPaths_data();
    void targetsThatAreNotTunnelPaths();
    void responses_data();
    void responses();
    void responseSurvivesEverySplit();
    void hostileResponses_data();
    void hostileResponses();
    void formattersRoundTrip();
    void pollingHints();
};

void TestRtmptHttp::requestForms_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<RtmptCommand>("command");
    QTest::addColumn<QByteArray>("sessionId");
    QTest::addColumn<quint64>("sequence");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("keepAlive");

    const QByteArray zero(1, '\0');
    QTest::newRow("open") << req("/open/1", zero) << RtmptCommand::Open << QByteArray() << quint64(1) << zero
                          << true;
    QTest::newRow("send") << req("/send/ab12/0", "\x03rtmp") << RtmptCommand::Send << QByteArray("ab12")
                          << quint64(0) << QByteArray("\x03rtmp") << true;
    QTest::newRow("idle") << req("/idle/S-1_x/17", zero) << RtmptCommand::Idle << QByteArray("S-1_x")
                          << quint64(17) << zero << true;
    QTest::newRow("close") << req("/close/z/99", zero) << RtmptCommand::Close << QByteArray("z")
                           << quint64(99) << zero << true;
    QTest::newRow("ident") << req("/fcs/ident2", zero) << RtmptCommand::Ident << QByteArray() << quint64(0)
                           << zero << true;
    QTest::newRow("absolute form") << req("http://h:80/idle/abc/3", zero) << RtmptCommand::Idle
                                   << QByteArray("abc") << quint64(3) << zero << true;
    QTest::newRow("query ignored") << req("/idle/abc/3?x=1", zero) << RtmptCommand::Idle << QByteArray("abc")
                                   << quint64(3) << zero << true;
    QTest::newRow("connection close") << req("/send/a/1", "x", "Connection: close\r\n") << RtmptCommand::Send
                                      << QByteArray("a") << quint64(1) << QByteArray("x") << false;
    QTest::newRow("http/1.0 default close")
        << QByteArray("POST /idle/a/2 HTTP/1.0\r\nContent-Length: 1\r\n\r\n") + zero << RtmptCommand::Idle
        << QByteArray("a") << quint64(2) << zero << false;
    QTest::newRow("http/1.0 keep-alive")
        << QByteArray("POST /idle/a/2 HTTP/1.0\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\n") + zero
        << RtmptCommand::Idle << QByteArray("a") << quint64(2) << zero << true;
    QTest::newRow("lower-case names, LF lines, blank line first")
        << QByteArray(
               "\r\nPOST /send/a/5 HTTP/1.1\ncontent-length:   3  \ncontent-type: application/x-fcs\n\nabc")
        << RtmptCommand::Send << QByteArray("a") << quint64(5) << QByteArray("abc") << true;
    QTest::newRow("chunked body")
        << QByteArray(
               "POST /send/a/6 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\n"
               "Trailer-Field: 1\r\n\r\n")
        << RtmptCommand::Send << QByteArray("a") << quint64(6) << QByteArray("abcde") << true;
    QTest::newRow("no length means no body")
        << QByteArray("POST /idle/a/7 HTTP/1.1\r\nHost: x\r\n\r\n") << RtmptCommand::Idle << QByteArray("a")
        << quint64(7) << QByteArray() << true;
}

void TestRtmptHttp::requestForms() {
    QFETCH(QByteArray, bytes);
    const Parsed p = parseInPieces(bytes, bytes.size());
    QVERIFY(p.ok);
    QCOMPARE(p.requests.size(), 1);
    const RtmptRequest& r = p.requests.front();
    QFETCH(RtmptCommand, command);
    QCOMPARE(r.command, command);
    QTEST(r.sessionId, "sessionId");
    QTEST(r.sequence, "sequence");
    QTEST(r.body, "body");
    QTEST(r.keepAlive, "keepAlive");
}

void TestRtmptHttp::pipelinedRequestsSurviveEverySplit() {
    QByteArray binary;
    for (int i = 0; i < 300; ++i)
        binary.append(char(i * 7)); // every byte value, CR and LF among them
    const QByteArray stream =
        req("/open/1", QByteArray(1, '\0')) + req("/send/id9/0", binary) +
        "POST /send/id9/1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n\r\n\r\n\r\n0\r\n\r\n" +
        req("/close/id9/2", QByteArray(1, '\0'));
    const Parsed whole = parseInPieces(stream, stream.size());
    QVERIFY(whole.ok);
    QCOMPARE(whole.requests.size(), 4);
    QCOMPARE(whole.requests[1].body, binary);
    QCOMPARE(whole.requests[2].body, QByteArray("\r\n\r\n"));

    for (qsizetype piece : {1, 2, 3, 7, 64}) {
        const Parsed p = parseInPieces(stream, piece);
        QVERIFY(p.ok);
        QCOMPARE(p.requests.size(), whole.requests.size());
        for (int i = 0; i < whole.requests.size(); ++i) {
            QCOMPARE(p.requests[i].command, whole.requests[i].command);
            QCOMPARE(p.requests[i].sequence, whole.requests[i].sequence);
            QCOMPARE(p.requests[i].body, whole.requests[i].body);
        }
    }
    // Two pieces, cut at every byte.
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        RtmptRequestParser p;
        QVERIFY(p.feed(QByteArrayView(stream).first(cut)));
        QVERIFY(p.feed(QByteArrayView(stream).sliced(cut)));
        int n = 0;
        while (p.hasRequest()) {
            QCOMPARE(p.takeRequest().body, whole.requests[n].body);
            ++n;
        }
        QCOMPARE(n, 4);
    }
}

void TestRtmptHttp::hostileRequests_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");

    HttpLimits l;
    QTest::newRow("header block too big")
        << QByteArray("POST /idle/a/1 HTTP/1.1\r\nX: " + QByteArray(l.maxHeadBytes, 'a') + "\r\n\r\n") << 431;
    QByteArray many = "POST /idle/a/1 HTTP/1.1\r\n";
    for (int i = 0; i < l.maxHeaderCount + 1; ++i)
        many += "X-" + QByteArray::number(i) + ": 1\r\n";
    QTest::newRow("too many headers") << many + "\r\n" << 431;
    QTest::newRow("start line too long")
        << QByteArray("POST /" + QByteArray(l.maxHeadBytes + 10, 'a')) << 414;
    // Too long and malformed at once: the size decides, however the bytes were split.
    QTest::newRow("start line too long, with a NUL")
        << QByteArray("POST /" + QByteArray(l.maxHeadBytes, 'a') + QByteArray(1, '\0') + " HTTP/1.1\r\n\r\n")
        << 414;
    QTest::newRow("declared body too big")
        << QByteArray("POST /send/a/1 HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n") << 413;
    QTest::newRow("length past 18 digits")
        << QByteArray("POST /send/a/1 HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n") << 400;
    QTest::newRow("signed length") << QByteArray("POST /send/a/1 HTTP/1.1\r\nContent-Length: +5\r\n\r\n")
                                   << 400;
    QTest::newRow("negative length") << QByteArray("POST /send/a/1 HTTP/1.1\r\nContent-Length: -1\r\n\r\n")
                                     << 400;
    QTest::newRow("two different lengths")
        << QByteArray("POST /send/a/1 HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab") << 400;
    QTest::newRow("length and chunked")
        << QByteArray("POST /send/a/1 HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n")
        << 400;
    QTest::newRow("unknown coding") << QByteArray(
                                           "POST /send/a/1 HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n")
                                    << 501;
    QTest::newRow("chunked twice")
        << QByteArray("POST /send/a/1 HTTP/1.1\r\nTransfer-Encoding: chunked, chunked\r\n\r\n") << 501;
    QTest::newRow("chunk size not hex")
        << QByteArray("POST /send/a/1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << 400;
    QTest::newRow("chunk size with a prefix")
        << QByteArray("POST /send/a/1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0x1\r\n") << 400;
    QTest::newRow("chunk size with a sign")
        << QByteArray("POST /send/a/1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n+1\r\n") << 400;
    QTest::newRow("chunk size overflow")
        << QByteArray("POST /send/a/1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n")
        << 400;
    QTest::newRow("chunks past the cap")
        << QByteArray("POST /send/a/1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
                      QByteArray::number(qint64(l.maxBodyBytes) + 1, 16) + "\r\n")
        << 413;
    QTest::newRow("chunk longer than said")
        << QByteArray("POST /send/a/1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n") << 400;
    QTest::newRow("endless chunk-size line")
        << QByteArray("POST /send/a/1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1" +
                      QByteArray(1000, '0'))
        << 400;
    QTest::newRow("HTTP/2") << QByteArray("POST /open/1 HTTP/2.0\r\n\r\n") << 505;
    QTest::newRow("no version") << QByteArray("POST /open/1\r\n\r\n") << 400;
    QTest::newRow("double blank in request line") << QByteArray("POST  /open/1 HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("folded header") << QByteArray("POST /open/1 HTTP/1.1\r\nX: a\r\n b\r\n\r\n") << 400;
    QTest::newRow("space before colon") << QByteArray("POST /open/1 HTTP/1.1\r\nX : a\r\n\r\n") << 400;
    QTest::newRow("no colon") << QByteArray("POST /open/1 HTTP/1.1\r\nnonsense\r\n\r\n") << 400;
    QTest::newRow("NUL in header") << QByteArray("POST /open/1 HTTP/1.1\r\nX: a\0b\r\n\r\n", 34) << 400;
    QTest::newRow("bare CR in header") << QByteArray("POST /open/1 HTTP/1.1\r\nX: a\rb\r\n\r\n") << 400;
    QTest::newRow("control char in target") << QByteArray("POST /open/\x01 HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("blank line flood") << QByteArray(40, '\n') << 400;
    QTest::newRow("binary garbage") << QByteArray("\x03\x00\x00\x00\x00\x01\x02\n", 8) << 400;
}

void TestRtmptHttp::hostileRequests() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    for (qsizetype piece : {bytes.size(), qsizetype(1)}) {
        const Parsed p = parseInPieces(bytes, piece);
        QVERIFY2(!p.ok, "accepted");
        QCOMPARE(p.status, status);
        QVERIFY(p.requests.isEmpty());
    }
    // A broken stream stays broken, whatever follows.
    RtmptRequestParser p;
    p.feed(bytes);
    QVERIFY(p.failed());
    QVERIFY(!p.feed(req("/open/1", "x")));
    QVERIFY(!p.hasRequest());
    QVERIFY(!p.errorString().isEmpty());
}

void TestRtmptHttp::garbageIsBoundedAndFailsEarly() {
    HttpLimits limits;
    limits.maxBodyBytes = 1000;
    RtmptRequestParser p(limits);
    const QByteArray junk(4096, 'x'); // no line end ever
    int fed = 0;
    while (p.feed(junk) && fed < 1000)
        ++fed;
    QVERIFY(p.failed());
    QVERIFY(fed <= limits.maxHeadBytes / junk.size());
    QCOMPARE(p.bufferedBytes(), 0);

    // A body is held only up to the cap: a declared length past it fails before any byte of it arrives.
    RtmptRequestParser q(limits);
    QVERIFY(q.feed(req("/send/a/1", QByteArray(1000, 'b'))));
    QVERIFY(q.hasRequest());
    QVERIFY(!q.feed(QByteArray("POST /send/a/2 HTTP/1.1\r\nContent-Length: 1001\r\n\r\n")));
    QCOMPARE(q.errorStatus(), 413);
}

void TestRtmptHttp::targetsThatAreNotTunnelPaths_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray z(1, '\0');
    QTest::newRow("get") << QByteArray("GET /open/1 HTTP/1.1\r\n\r\n");
    QTest::newRow("unknown command") << req("/list/a/1", z);
    QTest::newRow("no seq") << req("/send/a", z);
    QTest::newRow("negative seq") << req("/send/a/-1", z);
    QTest::newRow("seq not a number") << req("/send/a/1x", z);
    QTest::newRow("seq too long") << req("/send/a/1234567890123456789012", z);
    QTest::newRow("extra segment") << req("/send/a/1/2", z);
    QTest::newRow("empty id") << req("/idle//1", z);
    QTest::newRow("dot id") << req("/idle/../1", z);
    QTest::newRow("id too long") << req("/idle/" + QByteArray(65, 'a') + "/1", z);
    QTest::newRow("open without number") << req("/open/", z);
    QTest::newRow("trailing slash") << req("/close/a/1/", z);
    QTest::newRow("other fcs") << req("/fcs/ident", z);
    QTest::newRow("root") << req("/", z);
}

void TestRtmptHttp::targetsThatAreNotTunnelPaths() {
    QFETCH(QByteArray, bytes);
    RtmptRequestParser p;
    QVERIFY(p.feed(bytes));
    QVERIFY(p.hasRequest());
    const RtmptRequest r = p.takeRequest();
    QCOMPARE(r.command, RtmptCommand::Unknown);
    QVERIFY(r.sessionId.isEmpty());
    // The framing was fine, so the connection can go on.
    QVERIFY(p.feed(req("/open/1", "x")));
    QVERIFY(p.hasRequest());
}

void TestRtmptHttp::responses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("atEnd"); // finish() is called after the bytes
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("keepAlive");

    QTest::newRow("hint and data") << rtmpt::formatResponse(200,
                                                            "\x01"
                                                            "abc",
                                                            true)
                                   << false << 200
                                   << QByteArray("\x01"
                                                 "abc")
                                   << true;
    QTest::newRow("session id") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n1234\n") << false
                                << 200 << QByteArray("1234\n") << true;
    QTest::newRow("no reason") << QByteArray("HTTP/1.1 200\r\ncontent-length: 1\r\n\r\n\x05") << false << 200
                               << QByteArray("\x05") << true;
    QTest::newRow("continue first")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n\x01z")
        << false << 200 << QByteArray("\x01z") << true;
    QTest::newRow("chunked")
        << QByteArray(
               "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n\x09\r\n2\r\nok\r\n0\r\n\r\n")
        << false << 200 << QByteArray("\x09ok") << true;
    QTest::newRow("to the end") << QByteArray(
                                       "HTTP/1.0 200 OK\r\nContent-Type: application/x-fcs\r\n\r\n\x01rest")
                                << true << 200 << QByteArray("\x01rest") << false;
    QTest::newRow("not found") << rtmpt::formatResponse(404, "", false) << false << 404 << QByteArray()
                               << false;
    QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << 204
                                << QByteArray() << true;
}

void TestRtmptHttp::responses() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, atEnd);
    for (qsizetype piece : {bytes.size(), qsizetype(1)}) {
        RtmptResponseParser p;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            QVERIFY(p.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at))));
        if (atEnd) {
            QVERIFY(!p.hasResponse());
            QVERIFY(p.finish());
        }
        QVERIFY(p.hasResponse());
        const RtmptResponse r = p.takeResponse();
        QTEST(r.status, "status");
        QTEST(r.body, "body");
        QTEST(r.keepAlive, "keepAlive");
        QVERIFY(!p.hasResponse());
        QVERIFY(p.idle());
    }
}

void TestRtmptHttp::responseSurvivesEverySplit() {
    QByteArray data;
    for (int i = 0; i < 200; ++i)
        data.append(char(255 - i));
    const QByteArray stream =
        rtmpt::formatResponse(200, "\x01" + data, true) + rtmpt::formatResponse(200, "\x03", true);
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        RtmptResponseParser p;
        QVERIFY(p.feed(QByteArrayView(stream).first(cut)));
        QVERIFY(p.feed(QByteArrayView(stream).sliced(cut)));
        QVERIFY(p.hasResponse());
        QCOMPARE(p.takeResponse().body, "\x01" + data);
        QVERIFY(p.hasResponse());
        QCOMPARE(p.takeResponse().body, QByteArray("\x03"));
    }
}

void TestRtmptHttp::hostileResponses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("atEnd");
    QTest::newRow("not http") << QByteArray("ICY 200 OK\r\n\r\n") << false;
    QTest::newRow("status letters") << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n") << false;
    QTest::newRow("status too short") << QByteArray("HTTP/1.1 20 OK\r\n\r\n") << false;
    QTest::newRow("status below 100") << QByteArray("HTTP/1.1 099 OK\r\n\r\n") << false;
    QTest::newRow("huge length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n")
                                 << false;
    QTest::newRow("endless headers") << QByteArray("HTTP/1.1 200 OK\r\n" + QByteArray(20000, 'h')) << false;
    QTest::newRow("cut off body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << true;
    QTest::newRow("cut off head") << QByteArray("HTTP/1.1 200 OK\r\nContent-") << true;
    QTest::newRow("endless body to the end")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\n" + QByteArray(HttpLimits().maxBodyBytes + 1, 'b')) << false;
}

void TestRtmptHttp::hostileResponses() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, atEnd);
    RtmptResponseParser p;
    bool ok = p.feed(bytes);
    if (atEnd) {
        QVERIFY(ok);
        ok = p.finish();
    }
    QVERIFY(!ok);
    QVERIFY(p.failed());
    QVERIFY(!p.hasResponse());
}

void TestRtmptHttp::formattersRoundTrip() {
    QByteArray body("\x00\x01\r\n\r\nHTTP/1.1 200 OK\r\n", 24);
    RtmptRequestParser server;
    QVERIFY(server.feed(rtmpt::formatRequest("/send/abc/4", "example.test:8080", body)));
    QVERIFY(server.hasRequest());
    const RtmptRequest r = server.takeRequest();
    QCOMPARE(r.command, RtmptCommand::Send);
    QCOMPARE(r.sessionId, QByteArray("abc"));
    QCOMPARE(r.sequence, quint64(4));
    QCOMPARE(r.body, body);
    QCOMPARE(r.contentType, QByteArray(rtmpt::kContentType));
    QCOMPARE(r.http.header("host"), QByteArray("example.test:8080"));

    const QByteArray resp = rtmpt::formatResponse(200, body, true);
    // Exact spelling some tunnel clients search for.
    QVERIFY(resp.startsWith("HTTP/1.1 200 "));
    QVERIFY(resp.contains("\r\nContent-Length: 24\r\n"));
    RtmptResponseParser client;
    QVERIFY(client.feed(resp));
    QVERIFY(client.hasResponse());
    const RtmptResponse back = client.takeResponse();
    QCOMPARE(back.body, body);
    QCOMPARE(back.contentType, QByteArray(rtmpt::kContentType));
    QVERIFY(back.keepAlive);
}

void TestRtmptHttp::pollingHints() {
    QList<int> steps;
    quint8 h = rtmpt::kMinPollHint;
    for (int i = 0; i < 7; ++i) {
        steps.append(h);
        h = rtmpt::nextIdleHint(h);
    }
    QCOMPARE(steps, (QList<int>{0x01, 0x03, 0x05, 0x09, 0x11, 0x21, 0x21}));
    QCOMPARE(rtmpt::nextIdleHint(0), rtmpt::kMinPollHint);
    QCOMPARE(rtmpt::pollDelayMs(0), rtmpt::kPollUnitMs);
    QCOMPARE(rtmpt::pollDelayMs(0x21), 0x21 * rtmpt::kPollUnitMs);
    QCOMPARE(rtmpt::pollDelayMs(0xFF), 0x21 * rtmpt::kPollUnitMs); // a hostile hint cannot stall the client
}

QTEST_GUILESS_MAIN(TestRtmptHttp)
#include "tst_rtmpt_http.moc"
