#pragma once
// AMF0 encoder and decoder, including the switch to AMF3 (marker 0x11 + one AMF3 value) anywhere a
// value may stand. A decoder object is the context of ONE message: the AMF0 reference table (0x07)
// and the AMF3 tables behind every 0x11 value in that message live as long as it does.

#include "rtmp/Result.h"
#include "rtmp/amf/Amf3.h"
#include "rtmp/amf/AmfValue.h"
#include "rtmp/amf/ByteReader.h"
#include "rtmp/amf/ByteWriter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <memory>

namespace rtmp {

class Amf0Decoder {
public:
    // Reads from `reader`, which must outlive the decoder.
    explicit Amf0Decoder(ByteReader& reader, const AmfLimits& limits = AmfLimits());
    ~Amf0Decoder();
    Amf0Decoder(const Amf0Decoder&) = delete;
    Amf0Decoder& operator=(const Amf0Decoder&) = delete;

    // One value (marker + data); 0x11 reads an AMF3 value.
    Result<AmfValue> read();
    // Values until the reader is at its end; the error names the value it failed in.
    Result<QList<AmfValue>> readAll();

    // A marker-less UTF-8 string with a u16 length (object keys, shared object and slot names).
    static Result<QString> readShortString(ByteReader& reader);

private:
    std::unique_ptr<detail::AmfDecodeState> d_;
};

class Amf0Encoder {
public:
    explicit Amf0Encoder(ByteWriter& out);
    ~Amf0Encoder();
    Amf0Encoder(const Amf0Encoder&) = delete;
    Amf0Encoder& operator=(const Amf0Encoder&) = delete;

    // Writes one value as AMF0. Kinds AMF0 cannot carry (ByteArray, E4X XML, mixed arrays, vectors,
    // dictionaries, externalizable objects) go as 0x11 + AMF3. Integers go as numbers; strings over
    // 65535 UTF-8 bytes as long strings; dates with zone 0. No AMF0 references are written.
    // On error nothing of this value stays in the writer.
    Result<void> write(const AmfValue& value);
    // Writes one value as 0x11 + AMF3.
    Result<void> writeAsAmf3(const AmfValue& value);

    // A marker-less UTF-8 string with a u16 length; fails over 65535 bytes.
    static Result<void> writeShortString(ByteWriter& out, QStringView text);

private:
    Result<void> writeValue(const AmfValue& value, int depth);
    Result<void> writePairs(const AmfMembers& members, int depth);
    Result<void> writeSwitch(const AmfValue& value, int depth);

    ByteWriter& out_;
    // AMF3 tables for this message. Only the first 0x11 value of a message uses references: readers
    // disagree on whether the tables carry over between top-level values, and with empty tables at
    // the first one both readings agree.
    Amf3Encoder amf3_;
    bool amf3Used_ = false;
};

// One AMF0 value that must fill `bytes` exactly.
Result<AmfValue> decodeAmf0(QByteArrayView bytes, const AmfLimits& limits = AmfLimits());
Result<QByteArray> encodeAmf0(const AmfValue& value);

} // namespace rtmp
