#pragma once
// RTMP handshake as socket-free state machines. Feed received bytes in; each step says what to send,
// whether the handshake is done (with any bytes that followed it, which belong to the chunk stream) or
// failed (with a reason). Nothing but the handshake may be sent before done.
//
// Client: sends C0 + a digest C1. Accepts a simple S1 (bytes 4..7 zero) or a digest S1 whose server
// digest validates in scheme A or B; a non-zero S1 version without a valid digest fails. C2 echoes S1
// for a simple server and carries the answer digest for a digest server. S2 must echo C1 or carry the
// server's answer digest for our C1.
// Server: accepts a simple C1 and a digest C1 (a non-zero version whose digest does not validate is
// taken as simple); answers S0+S1+S2, with a digest S1 and an answer-digest S2 to a digest client. C2
// must echo S1 or carry the client's answer digest for our S1.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

namespace rtmp {

namespace handshake {
inline constexpr int kPacketSize = 1536;
inline constexpr int kDigestSize = 32;
inline constexpr char kVersion = 0x03;

enum class Scheme { None, A, B }; // None: simple handshake

// Where the digest sits in a 1536-byte C1/S1 for a scheme (computed from the packet's offset bytes).
int digestOffset(QByteArrayView packet, Scheme scheme);
// HMAC-SHA256 over the packet without the 32 bytes at `offset`.
QByteArray packetDigest(QByteArrayView packet, int offset, QByteArrayView key);
// Returns the scheme whose digest validates with `key`, B tried first, or Scheme::None.
Scheme findDigest(QByteArrayView packet, QByteArrayView key);
// Writes a digest into `packet` (1536 bytes) at the scheme's offset; returns the offset.
int imprintDigest(QByteArray& packet, Scheme scheme, QByteArrayView key);

// "Genuine Adobe Flash Player 001" / "...Media Server 001", then the 32 fixed bytes.
QByteArray playerKey(bool full);
QByteArray serverKey(bool full);
} // namespace handshake

struct HandshakeOptions {
    // Client: send a digest C1 (true) or a simple one. Server: ignored.
    bool digest = true;
    // Version bytes 4..7 of our C1/S1 when it carries a digest.
    // 0 picks the usual value for the side: 09 00 7C 02 for a client, 0D 0E 0A 0D for a server.
    quint32 version = 0;
    // The time field of our C1/S1.
    quint32 epoch = 0;
    // Source of random bytes; null means QRandomGenerator::system(). Tests pass a fixed one.
    std::function<QByteArray(int)> randomBytes;
};

struct HandshakeStep {
    enum class Status { NeedMore, Done, Failed };
    Status status = Status::NeedMore;
    QByteArray toSend;   // send these now (may be empty)
    QByteArray leftover; // Done only: bytes after the handshake, for the chunk reader
    QString error;       // Failed only

    bool done() const { return status == Status::Done; }
    bool failed() const { return status == Status::Failed; }
};

class ClientHandshake {
public:
    explicit ClientHandshake(HandshakeOptions options = {});

    // C0 + C1; call once, first.
    QByteArray start();
    HandshakeStep feed(QByteArrayView bytes);

    bool isDone() const { return state_ == State::Done; }
    bool isFailed() const { return state_ == State::Failed; }
    QString errorString() const { return error_; }
    // The scheme the server's S1 digest used (None for a simple server).
    handshake::Scheme serverScheme() const { return serverScheme_; }
    QByteArray c1() const { return c1_; }

private:
    enum class State { Initial, AwaitS0S1, AwaitS2, Done, Failed };
    HandshakeStep failWith(const QString& reason);

    HandshakeOptions options_;
    State state_ = State::Initial;
    QByteArray buffer_;
    QByteArray c1_;
    QByteArray s1_;
    QByteArray clientDigest_; // our C1 digest, keyed into the expected S2 digest
    handshake::Scheme serverScheme_ = handshake::Scheme::None;
    QString error_;
};

class ServerHandshake {
public:
    explicit ServerHandshake(HandshakeOptions options = {});

    HandshakeStep feed(QByteArrayView bytes);

    bool isDone() const { return state_ == State::Done; }
    bool isFailed() const { return state_ == State::Failed; }
    QString errorString() const { return error_; }
    // The scheme of the client's C1 digest (None for a simple client).
    handshake::Scheme clientScheme() const { return clientScheme_; }

private:
    enum class State { AwaitC0C1, AwaitC2, Done, Failed };
    HandshakeStep failWith(const QString& reason);

    HandshakeOptions options_;
    State state_ = State::AwaitC0C1;
    QByteArray buffer_;
    QByteArray s1_;
    QByteArray serverDigest_; // our S1 digest, keyed into the expected C2 digest
    handshake::Scheme clientScheme_ = handshake::Scheme::None;
    QString error_;
};

} // namespace rtmp
