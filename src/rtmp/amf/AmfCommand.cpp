#include "rtmp/amf/AmfCommand.h"

namespace rtmp {

namespace {

// Kinds an AMF0 reader takes in any framing, and that AMF0 carries without loss.
bool isPlainScalar(const AmfValue& v) {
    switch (v.type()) {
    case AmfType::String:
    case AmfType::Integer:
    case AmfType::Double:
    case AmfType::Boolean:
    case AmfType::Null:
    case AmfType::Undefined:
    case AmfType::Unsupported: // AMF3 has no such marker
        return true;
    default:
        return false;
    }
}

} // namespace

Result<QList<AmfValue>> decodeCommandValues(QByteArrayView body, bool amf3Framing, const AmfLimits& limits) {
    ByteReader reader(body);
    if (amf3Framing) {
        if (reader.atEnd())
            return Error(QStringLiteral("AMF3 message body is empty: the 0x00 format byte is missing"), 0);
        const quint8 format = reader.u8();
        if (format != 0x00)
            return Error(QStringLiteral("AMF3 message body starts with 0x%1 instead of the 0x00 format byte")
                             .arg(format, 2, 16, QLatin1Char('0')),
                         0);
    }
    Amf0Decoder decoder(reader, limits);
    return decoder.readAll();
}

Result<QByteArray> encodeCommandValues(const QList<AmfValue>& values, AmfEncoding encoding,
                                       qsizetype plainValues) {
    ByteWriter out;
    Amf0Encoder encoder(out);
    const bool amf3 = encoding == AmfEncoding::Amf3;
    if (amf3) out.u8(0x00);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const AmfValue& v = values.at(i);
        auto r = !amf3 || (i < plainValues && isPlainScalar(v)) ? encoder.write(v) : encoder.writeAsAmf3(v);
        if (!r) return std::move(r.error().within(QStringLiteral("value %1").arg(i + 1)));
    }
    return out.take();
}

} // namespace rtmp
