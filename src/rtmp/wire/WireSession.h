#pragma once
// One RTMP connection below the command layer, for either side: runs the handshake on a Transport, then
// reads and writes chunked messages and answers the protocol-control traffic (acknowledgements, window,
// peer bandwidth, pings). What is left - commands, data, shared objects, audio, video and the user
// control events - is handed up.
//
// Client: open(endpoint) -> ready() or failed(reason). Server: start() on an already connected transport
// -> ready() or failed(reason). After ready(), closed(reason) once when the connection ends for any
// reason other than close(). Messages sent before ready() wait and go out right after the handshake.
// A server calls start() before returning to the event loop, so no early bytes are missed. Delete a
// session from its own signal handlers with deleteLater() only.

#include "rtmp/transport/Transport.h"
#include "rtmp/wire/ChunkReader.h"
#include "rtmp/wire/ChunkWriter.h"
#include "rtmp/wire/ControlProtocol.h"
#include "rtmp/wire/Handshake.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

namespace rtmp {

class WireSession : public QObject {
    Q_OBJECT
public:
    enum class Role { Client, Server };
    enum class State { Idle, Connecting, Handshaking, Ready, Closed };

    // The session takes ownership of `transport` (reparented).
    WireSession(Role role, Transport* transport, QObject* parent = nullptr);
    ~WireSession() override;

    void setHandshakeOptions(const HandshakeOptions& options) { handshakeOptions_ = options; }
    // Applies to the reader in use too, for what arrives from now on.
    void setReaderLimits(const ChunkReaderLimits& limits);

    // Client: opens the transport and starts the handshake once it is connected.
    void open(const Endpoint& endpoint);
    // Server: the transport is connected; waits for C0+C1.
    void start();

    // Sends (or, before ready(), queues) a message; csid 0 picks the chunk stream by kind. False when
    // the session has ended or the message cannot be framed (body over 16 MiB - 1, csid out of range).
    bool send(const RtmpMessage& msg, quint32 csid = 0);
    // The same for a message many connections send: the chunks after the first header are taken from
    // (and encoded once into) `shared`, and the transport is handed that shared buffer.
    bool sendShared(const RtmpMessage& msg, quint32 csid, SharedChunks& shared);
    // Sends Set Chunk Size and uses the new size for everything sent after it.
    void setOutgoingChunkSize(quint32 size);
    // Ends the connection from our side; no signal follows. What was sent before still reaches the peer
    // (the transport delivers it after the close), also when the session is deleted right after.
    void close();

    State state() const { return state_; }
    bool isReady() const { return state_ == State::Ready; }
    Role role() const { return role_; }
    Transport* transport() const { return transport_; }
    ControlProtocol& control() { return control_; }
    const ChunkReader* reader() const { return reader_.get(); }
    const ChunkWriter& writer() const { return writer_; }
    // Scheme of the peer's digest in the handshake (None: simple handshake).
    handshake::Scheme peerDigestScheme() const { return peerScheme_; }

signals:
    void ready();
    void failed(const QString& reason);
    void closed(const QString& reason);
    void messageReceived(const rtmp::RtmpMessage& message);
    void userControlReceived(const rtmp::UserControl& event);

private:
    void onConnected();
    void onBytes(const QByteArray& bytes);
    void onTransportEnded(const QString& reason);
    void handshakeStep(const HandshakeStep& step);
    void feedChunks(QByteArrayView bytes);
    bool writeNow(const RtmpMessage& msg, quint32 csid);
    void end(const QString& reason);

    Role role_;
    QPointer<Transport> transport_;
    State state_ = State::Idle;
    HandshakeOptions handshakeOptions_;
    ChunkReaderLimits readerLimits_;
    std::unique_ptr<ClientHandshake> client_;
    std::unique_ptr<ServerHandshake> server_;
    std::unique_ptr<ChunkReader> reader_;
    ChunkWriter writer_;
    ControlProtocol control_;
    struct Pending {
        RtmpMessage msg;
        quint32 csid;
        quint32 chunkSize; // 0: a message; otherwise a chunk size change
    };
    std::vector<Pending> pending_;
    handshake::Scheme peerScheme_ = handshake::Scheme::None;
    bool delivering_ = false;
    bool readerBroken_ = false;
    quint64 uncounted_ = 0; // bytes fed but not yet counted for acknowledgements
};

} // namespace rtmp
