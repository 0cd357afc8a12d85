#include "rtmp/wire/Handshake.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>

namespace rtmp {

namespace handshake {

namespace {
constexpr uchar kKeyTail[32] = {0xF0, 0xEE, 0xC2, 0x4A, 0x80, 0x68, 0xBE, 0xE8, 0x2E, 0x00, 0xD0,
                                0xD1, 0x02, 0x9E, 0x7E, 0x57, 0x6E, 0xEC, 0x5D, 0x2D, 0x29, 0x80,
                                0x6F, 0xAB, 0x93, 0xB8, 0xE6, 0x36, 0xCF, 0xEB, 0x31, 0xAE};
constexpr int kSchemeSpan = 728;

QByteArray withTail(const char* text, bool full) {
    QByteArray k(text);
    if (full) k.append(reinterpret_cast<const char*>(kKeyTail), sizeof kKeyTail);
    return k;
}

QByteArray hmac(QByteArrayView key, QByteArrayView data) {
    return QMessageAuthenticationCode::hash(data.toByteArray(), key.toByteArray(),
                                            QCryptographicHash::Sha256);
}
} // namespace

QByteArray playerKey(bool full) {
    return withTail("Genuine Adobe Flash Player 001", full);
}
QByteArray serverKey(bool full) {
    return withTail("Genuine Adobe Flash Media Server 001", full);
}

int digestOffset(QByteArrayView packet, Scheme scheme) {
    if (packet.size() < kPacketSize || scheme == Scheme::None) return -1;
    const int base = scheme == Scheme::A ? 8 : 772;
    int sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += uchar(packet[base + i]);
    return sum % kSchemeSpan + base + 4;
}

QByteArray packetDigest(QByteArrayView packet, int offset, QByteArrayView key) {
    if (offset < 0 || offset + kDigestSize > packet.size()) return {};
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key.toByteArray());
    mac.addData(packet.data(), offset);
    mac.addData(packet.data() + offset + kDigestSize, packet.size() - offset - kDigestSize);
    return mac.result();
}

Scheme findDigest(QByteArrayView packet, QByteArrayView key) {
    if (packet.size() < kPacketSize) return Scheme::None;
    for (Scheme s : {Scheme::B, Scheme::A}) {
        const int off = digestOffset(packet, s);
        if (packetDigest(packet.first(kPacketSize), off, key) == packet.sliced(off, kDigestSize)) return s;
    }
    return Scheme::None;
}

int imprintDigest(QByteArray& packet, Scheme scheme, QByteArrayView key) {
    const int off = digestOffset(packet, scheme);
    if (off < 0) return -1;
    const QByteArray d = packetDigest(QByteArrayView(packet).first(kPacketSize), off, key);
    packet.replace(off, kDigestSize, d);
    return off;
}

} // namespace handshake

namespace {
using namespace handshake;

QByteArray randomBytes(const HandshakeOptions& o, int n) {
    if (o.randomBytes) {
        QByteArray b = o.randomBytes(n);
        b.resize(n); // a short test source pads with zeros
        return b;
    }
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(b.data()),
                                         reinterpret_cast<quint32*>(b.data()) + n / 4);
    for (int i = n / 4 * 4; i < n; ++i)
        b[i] = char(QRandomGenerator::system()->generate());
    return b;
}

QByteArray be32(quint32 v) {
    QByteArray b(4, Qt::Uninitialized);
    qToBigEndian(v, b.data());
    return b;
}

// time + version + random, 1536 bytes.
QByteArray makePacket(const HandshakeOptions& o, quint32 version) {
    QByteArray p = be32(o.epoch);
    p.append(be32(version));
    p.append(randomBytes(o, kPacketSize - 8));
    return p;
}

// The answer packet for a peer whose digest was `peerDigest`: random bytes, then a digest over them
// keyed with HMAC(ourFullKey, peerDigest).
QByteArray answerPacket(const HandshakeOptions& o, QByteArrayView ourFullKey, QByteArrayView peerDigest) {
    QByteArray p = randomBytes(o, kPacketSize);
    const QByteArray key = hmac(ourFullKey, peerDigest);
    p.replace(kPacketSize - kDigestSize, kDigestSize,
              hmac(key, QByteArrayView(p).first(kPacketSize - kDigestSize)));
    return p;
}

bool answersDigest(QByteArrayView packet, QByteArrayView peerFullKey, QByteArrayView ourDigest) {
    const QByteArray key = hmac(peerFullKey, ourDigest);
    return hmac(key, packet.first(kPacketSize - kDigestSize)) == packet.sliced(kPacketSize - kDigestSize);
}

// An echo of `sent`: the peer's random bytes come back from byte 8 on (the time fields may differ).
bool echoes(QByteArrayView packet, QByteArrayView sent) {
    return packet.sliced(8) == sent.sliced(8);
}

// Simple answer: the peer's time, our time, the peer's random bytes.
QByteArray echoPacket(QByteArrayView peer, quint32 ourTime) {
    QByteArray p = peer.first(4).toByteArray();
    p.append(be32(ourTime));
    p.append(peer.sliced(8).data(), kPacketSize - 8);
    return p;
}

bool versionIsZero(QByteArrayView packet) {
    return packet[4] == 0 && packet[5] == 0 && packet[6] == 0 && packet[7] == 0;
}
} // namespace

// ---- client ---------------------------------------------------------------------------------------

ClientHandshake::ClientHandshake(HandshakeOptions options) : options_(std::move(options)) {}

HandshakeStep ClientHandshake::failWith(const QString& reason) {
    state_ = State::Failed;
    error_ = reason;
    buffer_.clear();
    HandshakeStep s;
    s.status = HandshakeStep::Status::Failed;
    s.error = reason;
    return s;
}

QByteArray ClientHandshake::start() {
    if (state_ != State::Initial) return {};
    const quint32 version = options_.digest ? (options_.version ? options_.version : 0x09007C02u) : 0u;
    c1_ = makePacket(options_, version);
    if (options_.digest) {
        const int off = imprintDigest(c1_, Scheme::A, playerKey(false));
        clientDigest_ = c1_.mid(off, kDigestSize);
    }
    state_ = State::AwaitS0S1;
    QByteArray out(1, kVersion);
    out.append(c1_);
    return out;
}

HandshakeStep ClientHandshake::feed(QByteArrayView bytes) {
    HandshakeStep step;
    if (state_ == State::Failed) return failWith(error_);
    if (state_ == State::Initial)
        return failWith(QStringLiteral("handshake bytes arrived before C0+C1 was sent"));
    if (state_ == State::Done) {
        step.status = HandshakeStep::Status::Done;
        step.leftover = bytes.toByteArray();
        return step;
    }
    buffer_.append(bytes);

    if (state_ == State::AwaitS0S1) {
        if (!buffer_.isEmpty() && buffer_[0] != kVersion)
            return failWith(
                QStringLiteral("server answered with RTMP version %1, expected 3").arg(uchar(buffer_[0])));
        if (buffer_.size() < 1 + kPacketSize) return step;
        s1_ = buffer_.mid(1, kPacketSize);
        buffer_.remove(0, 1 + kPacketSize);
        if (versionIsZero(s1_) || !options_.digest) {
            serverScheme_ = Scheme::None;
            step.toSend = echoPacket(s1_, options_.epoch);
        } else {
            serverScheme_ = findDigest(s1_, serverKey(false));
            if (serverScheme_ == Scheme::None)
                return failWith(QStringLiteral("the server's S1 carries a version but no valid digest"));
            const int off = digestOffset(s1_, serverScheme_);
            step.toSend =
                answerPacket(options_, playerKey(true), QByteArrayView(s1_).sliced(off, kDigestSize));
        }
        state_ = State::AwaitS2;
    }

    if (state_ == State::AwaitS2) {
        if (buffer_.size() < kPacketSize) return step;
        const QByteArrayView s2 = QByteArrayView(buffer_).first(kPacketSize);
        const bool ok =
            echoes(s2, c1_) || (options_.digest && answersDigest(s2, serverKey(true), clientDigest_));
        if (!ok) return failWith(QStringLiteral("the server's S2 answers neither our C1 nor its digest"));
        step.leftover = buffer_.mid(kPacketSize);
        buffer_.clear();
        s1_.clear();
        state_ = State::Done;
        step.status = HandshakeStep::Status::Done;
    }
    return step;
}

// ---- server ---------------------------------------------------------------------------------------

ServerHandshake::ServerHandshake(HandshakeOptions options) : options_(std::move(options)) {}

HandshakeStep ServerHandshake::failWith(const QString& reason) {
    state_ = State::Failed;
    error_ = reason;
    buffer_.clear();
    HandshakeStep s;
    s.status = HandshakeStep::Status::Failed;
    s.error = reason;
    return s;
}

HandshakeStep ServerHandshake::feed(QByteArrayView bytes) {
    HandshakeStep step;
    if (state_ == State::Failed) return failWith(error_);
    if (state_ == State::Done) {
        step.status = HandshakeStep::Status::Done;
        step.leftover = bytes.toByteArray();
        return step;
    }
    buffer_.append(bytes);

    if (state_ == State::AwaitC0C1) {
        if (!buffer_.isEmpty() && buffer_[0] != kVersion)
            return failWith(
                QStringLiteral("client asked for RTMP version %1, expected 3").arg(uchar(buffer_[0])));
        if (buffer_.size() < 1 + kPacketSize) return step;
        const QByteArray c1 = buffer_.mid(1, kPacketSize);
        buffer_.remove(0, 1 + kPacketSize);

        // A client that puts a version in C1 but no digest we can verify gets the simple answer.
        clientScheme_ = versionIsZero(c1) ? Scheme::None : findDigest(c1, playerKey(false));
        if (clientScheme_ == Scheme::None) {
            s1_ = makePacket(options_, 0);
            step.toSend = QByteArray(1, kVersion) + s1_ + echoPacket(c1, options_.epoch);
        } else {
            s1_ = makePacket(options_, options_.version ? options_.version : 0x0D0E0A0Du);
            const int off = imprintDigest(s1_, clientScheme_, serverKey(false));
            serverDigest_ = s1_.mid(off, kDigestSize);
            const int coff = digestOffset(c1, clientScheme_);
            step.toSend =
                QByteArray(1, kVersion) + s1_ +
                answerPacket(options_, serverKey(true), QByteArrayView(c1).sliced(coff, kDigestSize));
        }
        state_ = State::AwaitC2;
    }

    if (state_ == State::AwaitC2) {
        if (buffer_.size() < kPacketSize) return step;
        const QByteArrayView c2 = QByteArrayView(buffer_).first(kPacketSize);
        const bool ok = echoes(c2, s1_) ||
                        (clientScheme_ != Scheme::None && answersDigest(c2, playerKey(true), serverDigest_));
        if (!ok) return failWith(QStringLiteral("the client's C2 answers neither our S1 nor its digest"));
        step.leftover = buffer_.mid(kPacketSize);
        buffer_.clear();
        state_ = State::Done;
        step.status = HandshakeStep::Status::Done;
    }
    return step;
}

} // namespace rtmp
