#pragma once
// AMF3 encoder and decoder. A decoder or encoder object is the reference context of ONE message:
// its three tables (strings, objects, traits) live as long as it does. Decoding never throws and
// never trusts a count or length further than the bytes that are left.

#include "rtmp/Result.h"
#include "rtmp/amf/AmfValue.h"
#include "rtmp/amf/ByteReader.h"
#include "rtmp/amf/ByteWriter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

namespace rtmp {

// Caps for decoding outside input.
struct AmfLimits {
    int maxDepth = 64;                 // nesting of containers
    qsizetype maxSealedMembers = 1024; // per AMF3 traits
    // References let a small message stand for a huge tree. The decoded size (values + text bytes,
    // counting every reference in full) may be at most this many times the input size, + 1024.
    qsizetype expansionFactor = 64;
};

// Externalizable classes whose external form is one AMF3 value (a Flex collection's source array,
// an ObjectProxy's object). Any other externalizable class is a decode error: its bytes are opaque.
bool isKnownExternalizableClass(const QString& className);

namespace detail {
class AmfDecodeState;
class Amf3EncodeState;
} // namespace detail

class Amf3Decoder {
public:
    // Reads from `reader`, which must outlive the decoder.
    explicit Amf3Decoder(ByteReader& reader, const AmfLimits& limits = AmfLimits());
    ~Amf3Decoder();
    Amf3Decoder(const Amf3Decoder&) = delete;
    Amf3Decoder& operator=(const Amf3Decoder&) = delete;

    // One value (marker + data). On error the reader position is unspecified.
    Result<AmfValue> read();

private:
    std::unique_ptr<detail::AmfDecodeState> d_;
};

class Amf3Encoder {
public:
    explicit Amf3Encoder(ByteWriter& out);
    ~Amf3Encoder();
    Amf3Encoder(const Amf3Encoder&) = delete;
    Amf3Encoder& operator=(const Amf3Encoder&) = delete;

    // Writes one value (marker + data). Integers outside the 29-bit range go as doubles; "" is never
    // referenced. On error nothing of this value stays in the writer, but the reference tables may
    // have moved on: start a new encoder for the next message.
    Result<void> write(const AmfValue& value);

    // With references off every string, object and traits is written in full (still counted in the
    // tables, so later indices stay right for a reader that keeps one table set per message).
    void setReferencesEnabled(bool enabled);
    bool referencesEnabled() const;
    // Starts a new message: empty tables.
    void reset();

private:
    friend class Amf0Encoder;
    // Writes at a nesting depth already reached by an enclosing AMF0 value.
    Result<void> write(const AmfValue& value, int depth);

    std::unique_ptr<detail::Amf3EncodeState> d_;
};

// One AMF3 value that must fill `bytes` exactly.
Result<AmfValue> decodeAmf3(QByteArrayView bytes, const AmfLimits& limits = AmfLimits());
// One AMF3 value with fresh tables.
Result<QByteArray> encodeAmf3(const AmfValue& value);

} // namespace rtmp
