// Chunk reader and writer: resumable parsing at every split point, header forms and extended timestamps,
// chunk size changes, abort, aggregates, writer/reader round trips and hostile input.

#include "ChunkBytes.h"

#include "rtmp/wire/ChunkReader.h"
#include "rtmp/wire/ChunkWriter.h"
#include "rtmp/wire/ControlProtocol.h"

#include <QTest>

using namespace rtmp;
using namespace chunkbytes;

namespace {

RtmpMessage msg(quint8 type, quint32 msid, quint32 ts, const QByteArray& payload, quint32 csid = 0) {
    RtmpMessage m;
    m.type = type;
    m.streamId = msid;
    m.timestamp = ts;
    m.payload = payload;
    m.chunkStreamId = csid;
    return m;
}

QByteArray aggregateTag(quint8 type, quint32 ts, const QByteArray& data) {
    QByteArray t;
    t.append(char(type));
    t.append(be24(quint32(data.size())));
    t.append(be24(ts & 0xFFFFFF));
    t.append(char(ts >> 24));
    t.append(be24(0));
    t.append(data);
    t.append(be32(quint32(11 + data.size())));
    return t;
}

// A stream with every header form, 1/2/3-byte basic headers, extended timestamps (fmt 3 repeats on
// continuations and on new messages), interleaved chunk streams, a chunk size change, an abort, an
// aggregate and an empty message, with the messages it must produce.
struct Scenario {
    QByteArray bytes;
    std::vector<RtmpMessage> expected;
};

Scenario mixedStream() {
    Scenario s;
    QByteArray& b = s.bytes;
    auto& e = s.expected;
    const QByteArray p1 = pattern(10, 'a'), p2 = pattern(5, 'b'), p3 = pattern(5, 'c'), p4 = pattern(5, 'd');
    b += fmt0(3, 1000, 10, 20, 0) + p1;
    e.push_back(msg(20, 0, 1000, p1, 3));
    b += fmt1(3, 20, 5, 20) + p2;
    e.push_back(msg(20, 0, 1020, p2, 3));
    b += fmt2(3, 30) + p3;
    e.push_back(msg(20, 0, 1050, p3, 3));
    b += fmt3(3) + p4; // a new message reusing delta 30
    e.push_back(msg(20, 0, 1080, p4, 3));

    // Video with an extended timestamp over three chunks; an audio message interleaved between chunks.
    const quint32 vts = 0x01000000;
    const QByteArray p5 = pattern(300, 'v'), p6 = pattern(20, 's');
    b += fmt0(6, vts, 300, 9, 1) + p5.first(128);
    b += fmt0(4, 500, 20, 8, 1) + p6;
    b += fmt3(6, vts) + p5.sliced(128, 128);
    b += fmt3(6, vts) + p5.sliced(256);
    e.push_back(msg(8, 1, 500, p6, 4));
    e.push_back(msg(9, 1, vts, p5, 6));

    // Extended delta on fmt 1; fmt 3 new message repeats it; then a plain fmt 2.
    const QByteArray p7 = pattern(10, 'x'), p8 = pattern(10, 'y'), p9 = pattern(10, 'z');
    b += fmt1(6, 0x01000010, 10, 9) + p7;
    e.push_back(msg(9, 1, 0x02000010, p7, 6));
    b += fmt3(6, 0x01000010) + p8;
    e.push_back(msg(9, 1, 0x03000020, p8, 6));
    b += fmt2(6, 40) + p9;
    e.push_back(msg(9, 1, 0x03000048, p9, 6));

    // fmt 3 after fmt 0: the delta is the fmt 0 timestamp.
    const QByteArray p10 = pattern(4, 'k'), p11 = pattern(4, 'l');
    b += fmt0(3, 2000, 4, 20, 0) + p10;
    e.push_back(msg(20, 0, 2000, p10, 3));
    b += fmt3(3) + p11;
    e.push_back(msg(20, 0, 4000, p11, 3));

    // Chunk size 200 from here on.
    b += setChunkSize(200);
    e.push_back(msg(1, 0, 0, be32(200), 2));

    const QByteArray p12 = pattern(450, 'm');
    b += fmt0(100, 7, 450, 18, 1) + p12.first(200) + fmt3(100) + p12.sliced(200, 200) + fmt3(100) +
         p12.sliced(400);
    e.push_back(msg(18, 1, 7, p12, 100));
    const QByteArray p13 = pattern(3, 'n');
    b += fmt0(1000, 8, 3, 20, 0) + p13;
    e.push_back(msg(20, 0, 8, p13, 1000));

    // A message abandoned after its first chunk, then a fresh one on the same chunk stream.
    b += fmt0(7, 9, 300, 9, 1) + pattern(200, 'q');
    b += fmt0(2, 0, 4, 2, 0) + be32(7);
    e.push_back(msg(2, 0, 0, be32(7), 2));
    const QByteArray p14 = pattern(5, 'r');
    b += fmt0(7, 10, 5, 9, 1) + p14;
    e.push_back(msg(9, 1, 10, p14, 7));

    // Aggregate: sub-tag timestamps are shifted onto the aggregate's own (100), across the 24-bit edge.
    const QByteArray a1 = pattern(3, 'A'), a2 = pattern(4, 'B');
    const QByteArray agg = aggregateTag(8, 0x00FFFFF0, a1) + aggregateTag(9, 0x01000011, a2);
    b += fmt0(8, 100, quint32(agg.size()), 22, 1) + agg;
    e.push_back(msg(8, 1, 100, a1, 8));
    e.push_back(msg(9, 1, 133, a2, 8));

    // An empty message.
    b += fmt0(9, 50, 0, 18, 0);
    e.push_back(msg(18, 0, 50, {}, 9));
    return s;
}

void compareMessages(const std::vector<RtmpMessage>& got, const std::vector<RtmpMessage>& want) {
    QCOMPARE(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const QByteArray where = QByteArray::number(qulonglong(i));
        QVERIFY2(got[i].type == want[i].type, where.constData());
        QVERIFY2(got[i].streamId == want[i].streamId, where.constData());
        QVERIFY2(got[i].timestamp == want[i].timestamp,
                 (where + ": ts " + QByteArray::number(got[i].timestamp)).constData());
        QVERIFY2(got[i].payload == want[i].payload, where.constData());
        if (want[i].chunkStreamId) QVERIFY2(got[i].chunkStreamId == want[i].chunkStreamId, where.constData());
    }
}

} // namespace

class TestChunks : public QObject {
    Q_OBJECT
private slots:
    void readsEveryHeaderForm();
    void everySplitPointGivesTheSameMessages();
    void byteAtATime();
    void writerPicksHeaderForms_data();
    void writerPicksHeaderForms();
    void writerExtendedTimestampRepeatsOnContinuations();
    void roundTrip_data();
    void roundTrip();
    void writerChunkSizeChange();
    void sharedWriteIsByteIdentical_data() { roundTrip_data(); }
    void sharedWriteIsByteIdentical();
    void hostileInput_data();
    void hostileInput();
    void claimedLengthIsNotAllocated();
    void finishedChunkStreamsAreRecycled_data();
    void finishedChunkStreamsAreRecycled();
    void messagesBeforeAnErrorAreKept();
    void chunkSizeClampedAndApplied();
};

void TestChunks::readsEveryHeaderForm() {
    const Scenario s = mixedStream();
    ChunkReader r;
    QVERIFY2(r.feed(s.bytes), qPrintable(r.errorString()));
    compareMessages(r.takeMessages(), s.expected);
    QCOMPARE(r.chunkSize(), 200u);
    QCOMPARE(r.bufferedBytes(), 0);
    QCOMPARE(r.bytesConsumed(), quint64(s.bytes.size()));
}

void TestChunks::everySplitPointGivesTheSameMessages() {
    const Scenario s = mixedStream();
    for (qsizetype cut = 0; cut <= s.bytes.size(); ++cut) {
        ChunkReader r;
        QVERIFY(r.feed(QByteArrayView(s.bytes).first(cut)));
        std::vector<RtmpMessage> got = r.takeMessages();
        QVERIFY2(r.feed(QByteArrayView(s.bytes).sliced(cut)), qPrintable(r.errorString()));
        for (auto& m : r.takeMessages())
            got.push_back(std::move(m));
        compareMessages(got, s.expected);
        if (QTest::currentTestFailed()) {
            qWarning("split at byte %lld", qlonglong(cut));
            return;
        }
    }
}

void TestChunks::byteAtATime() {
    const Scenario s = mixedStream();
    ChunkReader r;
    std::vector<RtmpMessage> got;
    for (char c : s.bytes) {
        QVERIFY2(r.feed(QByteArrayView(&c, 1)), qPrintable(r.errorString()));
        while (r.hasMessages())
            got.push_back(r.takeMessage());
    }
    compareMessages(got, s.expected);
}

void TestChunks::writerPicksHeaderForms_data() {
    QTest::addColumn<quint32>("ts");
    QTest::addColumn<quint32>("msid");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("fmt");
    QTest::addColumn<int>("headerBytes");

    // One sequence on chunk stream 3; each row continues from the one before.
    QTest::newRow("first message: fmt 0") << 0u << 0u << 10 << 0 << 12;
    QTest::newRow("new delta: fmt 2") << 10u << 0u << 10 << 2 << 4;
    QTest::newRow("same delta, length, type: fmt 3") << 20u << 0u << 10 << 3 << 1;
    QTest::newRow("length changes: fmt 1") << 30u << 0u << 11 << 1 << 8;
    QTest::newRow("timestamp goes back: fmt 0") << 25u << 0u << 11 << 0 << 12;
    QTest::newRow("other message stream: fmt 0") << 30u << 1u << 11 << 0 << 12;
    QTest::newRow("huge delta: fmt 2 extended") << 0x01000100u << 1u << 11 << 2 << 8;
    QTest::newRow("same huge delta: fmt 3 repeats it") << 0x020001E2u << 1u << 11 << 3 << 5;
}

void TestChunks::writerPicksHeaderForms() {
    // The writer and its reader live across rows.
    static ChunkWriter writer;
    static ChunkReader reader;
    QFETCH(quint32, ts);
    QFETCH(quint32, msid);
    QFETCH(int, length);
    QFETCH(int, fmt);
    QFETCH(int, headerBytes);

    const RtmpMessage m = msg(20, msid, ts, pattern(length, 'h'));
    const QByteArray bytes = writer.write(m, 3);
    QCOMPARE(uchar(bytes[0]) >> 6, fmt);
    QCOMPARE(uchar(bytes[0]) & 0x3F, 3);
    QCOMPARE(bytes.size(), headerBytes + length);
    QVERIFY2(reader.feed(bytes), qPrintable(reader.errorString()));
    QCOMPARE(reader.takeMessages(), std::vector<RtmpMessage>{m});
}

void TestChunks::writerExtendedTimestampRepeatsOnContinuations() {
    ChunkWriter w;
    const QByteArray body = pattern(300, 'e');
    const QByteArray got = w.write(msg(9, 1, 0x12345678, body), 6);
    const QByteArray want = fmt0(6, 0x12345678, 300, 9, 1) + body.first(128) + fmt3(6, 0x12345678) +
                            body.sliced(128, 128) + fmt3(6, 0x12345678) + body.sliced(256);
    QCOMPARE(got.toHex(), want.toHex());
}

void TestChunks::roundTrip_data() {
    QTest::addColumn<quint32>("chunkSize");
    QTest::addColumn<QList<RtmpMessage>>("messages");
    QTest::addColumn<QList<quint32>>("csids");

    const QList<RtmpMessage> mixed{
        msg(20, 0, 0, pattern(200, 'c')),
        msg(9, 1, 0, pattern(5000, 'v')),
        msg(9, 1, 33, pattern(5000, 'w')),
        msg(9, 1, 66, pattern(5000, 'x')),
        msg(8, 1, 20, pattern(1, 'a')),
        msg(8, 1, 40, {}),
        msg(8, 1, 60, pattern(129, 'b')),
        msg(18, 1, 60, pattern(127, 'd')),
        msg(9, 1, 0xFFFFFE, pattern(128, 'y')),
        msg(9, 1, 0xFFFFFF, pattern(128, 'y')),
        msg(9, 1, 0x1FFFFFE, pattern(128, 'y')),
        msg(9, 1, 0x2FFFFFD, pattern(300, 'z')),
        msg(9, 1, 0x2FFFFFD + 10, pattern(300, 'z')),
        msg(9, 1, 5, pattern(70000, 'r')), // goes back
        msg(20, 2, 5, pattern(70, 's')),
        msg(20, 0, 5, pattern(70, 's')),
    };
    const QList<quint32> defaultCsids(mixed.size(), 0);
    QTest::newRow("default chunk size") << 128u << mixed << defaultCsids;
    QTest::newRow("chunk size 1") << 1u << mixed << defaultCsids;
    QTest::newRow("chunk size 4096") << 4096u << mixed << defaultCsids;
    QTest::newRow("one chunk per message") << 0x7FFFFFFFu << mixed << defaultCsids;

    QList<quint32> edges;
    const quint32 ids[] = {2, 3, 63, 64, 65, 319, 320, 321, 65599};
    for (int i = 0; i < mixed.size(); ++i)
        edges << ids[i % std::size(ids)];
    QTest::newRow("csid encodings") << 128u << mixed << edges;
}

void TestChunks::roundTrip() {
    QFETCH(quint32, chunkSize);
    QFETCH(QList<RtmpMessage>, messages);
    QFETCH(QList<quint32>, csids);

    ChunkWriter w;
    QByteArray wire = w.setChunkSize(chunkSize);
    for (int i = 0; i < messages.size(); ++i)
        QVERIFY(w.write(messages[i], wire, csids[i]));
    QCOMPARE(w.bytesWritten(), quint64(wire.size()));

    ChunkReaderLimits limits;
    limits.maxMessageSize = 100000;
    ChunkReader r(limits);
    QVERIFY2(r.feed(wire), qPrintable(r.errorString()));
    std::vector<RtmpMessage> got = r.takeMessages();
    if (chunkSize != 128) {
        QCOMPARE(got.front().type, MsgType::SetChunkSize);
        got.erase(got.begin());
    }
    compareMessages(got, std::vector<RtmpMessage>(messages.begin(), messages.end()));
    for (int i = 0; i < messages.size(); ++i) {
        const quint32 want = csids[i] ? csids[i] : defaultChunkStreamId(messages[i]);
        QCOMPARE(got[size_t(i)].chunkStreamId, want);
    }
}

void TestChunks::sharedWriteIsByteIdentical() {
    QFETCH(quint32, chunkSize);
    QFETCH(QList<RtmpMessage>, messages);
    QFETCH(QList<quint32>, csids);

    // Two connections relaying the same messages: one encodes its own copy, two share one encoding.
    ChunkWriter own;
    ChunkWriter first;
    ChunkWriter second;
    QByteArray ownWire = own.setChunkSize(chunkSize);
    QByteArray firstWire = first.setChunkSize(chunkSize);
    second.setChunkSize(chunkSize);
    for (int i = 0; i < messages.size(); ++i) {
        const RtmpMessage& m = messages[i];
        QVERIFY(own.write(m, ownWire, csids[i]));
        SharedChunks shared(m.payload);
        QByteArray head;
        QByteArray rest;
        QVERIFY(first.writeShared(m, csids[i], shared, head, rest));
        firstWire += head + rest;
        QByteArray head2;
        QByteArray rest2;
        QVERIFY(second.writeShared(m, csids[i], shared, head2, rest2));
        QCOMPARE(head2 + rest2, head + rest);
        if (!rest.isEmpty()) {
            // One buffer behind both connections' chunks, and the header alone is per connection.
            QVERIFY(rest2.isSharedWith(rest));
            QCOMPARE(shared.encodingCount(), 1);
            QVERIFY(head.size() <= 16);
        }
    }
    QCOMPARE(firstWire.toHex(), ownWire.toHex());
    QCOMPARE(first.bytesWritten(), own.bytesWritten());
}

void TestChunks::writerChunkSizeChange() {
    ChunkWriter w;
    QByteArray wire = w.write(msg(9, 1, 0, pattern(300, 'a')));
    const QByteArray change = w.setChunkSize(4096);
    // Set Chunk Size goes out in the old size, on csid 2, then the new size applies.
    QCOMPARE(change.toHex(), (fmt0(2, 0, 4, 1, 0) + be32(4096)).toHex());
    QCOMPARE(w.chunkSize(), 4096u);
    QVERIFY(w.setChunkSize(4096).isEmpty());
    wire += change;
    const QByteArray big = w.write(msg(9, 1, 40, pattern(4000, 'b')));
    QCOMPARE(big.size(), 8 + 4000); // fmt 1 header, one chunk
    wire += big;
    const QByteArray tiny = w.setChunkSize(0);
    QCOMPARE(tiny.right(4), be32(1)); // clamped to the floor
    wire += tiny;
    wire += w.setChunkSize(0x7FFFFFFF); // itself split into 1-byte chunks
    wire += w.write(msg(9, 1, 80, pattern(4000, 'c')));

    ChunkReader r;
    QVERIFY2(r.feed(wire), qPrintable(r.errorString()));
    const auto got = r.takeMessages();
    QCOMPARE(got.size(), size_t(6));
    QCOMPARE(got[2].payload, pattern(4000, 'b'));
    QCOMPARE(got[5].payload, pattern(4000, 'c'));
    QCOMPARE(r.chunkSize(), 0xFFFFFFu);

    // A body the 24-bit length cannot describe is refused, not truncated.
    QByteArray out;
    RtmpMessage huge = msg(9, 1, 0, QByteArray(int(kMaxProtocolMessageSize) + 1, 'h'));
    QVERIFY(!w.write(huge, out));
    QVERIFY(out.isEmpty());
    QVERIFY(!w.write(msg(9, 1, 0, "x"), out, 1));
    QVERIFY(!w.write(msg(9, 1, 0, "x"), out, 65600));
}

void TestChunks::hostileInput_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("maxBuffered");
    QTest::addColumn<QString>("reason");

    QTest::newRow("first header on a chunk stream is fmt 1")
        << fmt1(3, 0, 10, 20) + pattern(10, 'a') << qint64(0) << "starts with a type 1 header";
    QTest::newRow("first header is fmt 3") << fmt3(5) << qint64(0) << "starts with a type 3 header";
    QTest::newRow("fmt 2 on a stream only seen on another csid")
        << fmt0(3, 0, 1, 20, 0) + "x" + fmt2(4, 10) << qint64(0) << "chunk stream 4 starts with a type 2";
    QTest::newRow("length changes mid-message")
        << fmt0(3, 0, 300, 9, 1) + pattern(128, 'a') + fmt1(3, 0, 200, 9) << qint64(0)
        << "changed from 300 to 200 bytes";
    QTest::newRow("type changes mid-message")
        << fmt0(3, 0, 300, 9, 1) + pattern(128, 'a') + fmt1(3, 0, 300, 8) << qint64(0) << "type 9 to 8";
    QTest::newRow("message over the size cap") << fmt0(3, 0, 0xFFFFFF, 9, 1) << qint64(0) << "over the limit";
    // 65 messages begun at once on 65 chunk streams (one full chunk each), none finished.
    QByteArray many;
    for (quint32 c = 3; c < 3 + 65; ++c)
        many += fmt0(c, 0, 200, 20, 0) + pattern(128, 'x');
    QTest::newRow("too many chunk streams in progress") << many << qint64(0) << "too many chunk streams";
    // One stream stays in progress while 64 finished ones come and go: room is made, then runs out.
    QByteArray pinned = fmt0(3, 0, 200, 20, 0) + pattern(128, 'x');
    for (quint32 c = 4; c < 4 + 100; ++c)
        pinned += fmt0(c, 0, 1, 20, 0) + "y";
    for (quint32 c = 200; c < 200 + 64; ++c)
        pinned += fmt0(c, 0, 200, 20, 0) + pattern(128, 'z');
    QTest::newRow("a flood of partial streams beside recycled ones")
        << pinned << qint64(0) << "too many chunk streams";
    QTest::newRow("chunk size 0") << setChunkSize(0) << qint64(0) << "Set Chunk Size of 0";
    QTest::newRow("chunk size with the top bit") << setChunkSize(0x80000080) << qint64(0) << "top bit";
    QTest::newRow("short Set Chunk Size")
        << fmt0(2, 0, 2, 1, 0) + QByteArray("\x00\x01", 2) << qint64(0) << "2 bytes of data";
    QTest::newRow("short Abort") << fmt0(2, 0, 1, 2, 0) + "\x07" << qint64(0) << "Abort with 1 bytes";
    const QByteArray tag = aggregateTag(9, 0, pattern(20, 'g'));
    QTest::newRow("aggregate sub-message runs past the end")
        << fmt0(8, 0, quint32(tag.size() - 5), 22, 1) + tag.first(tag.size() - 5) << qint64(0) << "runs past";
    QTest::newRow("aggregate cut in a sub-header")
        << fmt0(8, 0, quint32(tag.size() + 6), 22, 1) + tag + QByteArray("\x09\x00\x00\x01\x00\x00", 6)
        << qint64(0) << "cut inside a sub-message header";
    const QByteArray nested = aggregateTag(22, 0, tag);
    QTest::newRow("aggregate inside an aggregate")
        << fmt0(8, 0, quint32(nested.size()), 22, 1) + nested << qint64(0) << "type 22 sub-message";
    const QByteArray ctl = aggregateTag(1, 0, be32(1));
    QTest::newRow("control message inside an aggregate")
        << fmt0(8, 0, quint32(ctl.size()), 22, 1) + ctl << qint64(0) << "type 1 sub-message";
    QTest::newRow("partial messages over the buffer bound")
        << fmt0(3, 0, 1000, 9, 1) + pattern(128, 'a') + fmt0(4, 0, 1000, 9, 1) + pattern(128, 'b')
        << qint64(200) << "held in incomplete messages";
}

void TestChunks::hostileInput() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, maxBuffered);
    QFETCH(QString, reason);

    ChunkReaderLimits limits;
    if (maxBuffered) limits.maxBufferedBytes = maxBuffered;
    ChunkReader r(limits);
    QVERIFY(!r.feed(bytes));
    QVERIFY(r.failed());
    QVERIFY2(r.errorString().contains(reason), qPrintable(r.errorString()));
    // Dead for good: even valid bytes are refused now.
    QVERIFY(!r.feed(fmt0(3, 0, 1, 20, 0) + "x"));
    QVERIFY(r.errorString().contains(reason));
}

void TestChunks::finishedChunkStreamsAreRecycled_data() {
    QTest::addColumn<int>("streams");
    QTest::addColumn<int>("rounds");
    QTest::newRow("100 streams once (csids 3..102)") << 100 << 1;
    QTest::newRow("300 streams, two-byte ids") << 300 << 1;
    QTest::newRow("100 streams three times") << 100 << 3;
}

void TestChunks::finishedChunkStreamsAreRecycled() {
    QFETCH(int, streams);
    QFETCH(int, rounds);
    ChunkReader r;
    QByteArray bytes;
    std::vector<RtmpMessage> want;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < streams; ++i) {
            const quint32 csid = quint32(3 + i);
            const QByteArray body = pattern(1 + i % 128, char('a' + round)); // one chunk each
            // every message complete before the next stream begins, as a peer that numbers streams freely
            // sends
            bytes += fmt0(csid, quint32(round * 10), quint32(body.size()), 18, 1) + body;
            RtmpMessage m;
            m.type = 18;
            m.streamId = 1;
            m.timestamp = quint32(round * 10);
            m.chunkStreamId = csid;
            m.payload = body;
            want.push_back(m);
        }
    }
    QVERIFY2(r.feed(bytes), qPrintable(r.errorString()));
    compareMessages(r.takeMessages(), want);
    QVERIFY(r.chunkStreamCount() <= r.limits().maxChunkStreams);
    // The most recent streams are still known: a short header continues them.
    const quint32 last = quint32(3 + streams - 1);
    QVERIFY2(r.feed(fmt2(last, 5) + pattern(1 + (streams - 1) % 128, 'q')), qPrintable(r.errorString()));
    QCOMPARE(r.takeMessages().size(), size_t(1));
    QCOMPARE(r.bufferedBytes(), qint64(0));
}

void TestChunks::claimedLengthIsNotAllocated() {
    // 8 MiB - 1 claimed, a part of the first chunk sent: only what arrived is held.
    ChunkReader r;
    QVERIFY(r.feed(fmt0(3, 0, 8 * 1024 * 1024 - 1, 9, 1) + pattern(100, 'a')));
    QCOMPARE(r.bufferedBytes(), 100);
    QVERIFY(r.feed(pattern(28, 'b')));
    QCOMPARE(r.bufferedBytes(), 128);
    QVERIFY(!r.hasMessages());
    // An abort between chunks gives the bytes back.
    QVERIFY(r.feed(fmt0(2, 0, 4, 2, 0) + be32(3)));
    QCOMPARE(r.bufferedBytes(), 0);
}

void TestChunks::messagesBeforeAnErrorAreKept() {
    ChunkReader r;
    QVERIFY(!r.feed(fmt0(3, 5, 1, 20, 0) + "a" + fmt2(9, 0)));
    QVERIFY(r.hasMessages());
    QCOMPARE(r.takeMessage(), msg(20, 0, 5, "a"));
}

void TestChunks::chunkSizeClampedAndApplied() {
    ChunkReader r;
    const QByteArray body = pattern(1000, 'p');
    QVERIFY(r.feed(setChunkSize(0x7FFFFFFF) + fmt0(3, 0, 1000, 9, 1) + body + setChunkSize(1) +
                   fmt0(3, 0, 3, 9, 1) + "a" + fmt3(3) + "b" + fmt3(3) + "c"));
    QCOMPARE(r.chunkSize(), 1u);
    const auto got = r.takeMessages();
    QCOMPARE(got.size(), size_t(4));
    QCOMPARE(got[1].payload, body);
    QCOMPARE(got[3].payload, QByteArray("abc"));
}

QTEST_GUILESS_MAIN(TestChunks)
#include "tst_chunks.moc"
