// AMF0 values (with 0x11 switches) until the end of the input, as in a type 20 or 18 body.
#include "FuzzAmfCheck.h"

#include "rtmp/amf/Amf0.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rtmp;
    ByteReader reader(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    Amf0Decoder decoder(reader);
    const auto values = decoder.readAll();
    if (!values.ok()) {
        if (values.error().position < 0 || values.error().position > qsizetype(size)) fuzzamf::broken();
        return 0;
    }
    for (const AmfValue& v : *values)
        fuzzamf::touch(v);
    fuzzamf::checkStable(*values, AmfEncoding::Amf0);
    fuzzamf::checkStable(*values, AmfEncoding::Amf3);
    return 0;
}
