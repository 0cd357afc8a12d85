// Whole command bodies; the first input byte picks the framing (type 20 or type 17).
#include "FuzzAmfCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rtmp;
    if (size == 0) return 0;
    const bool amf3 = data[0] & 1;
    const QByteArrayView body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const auto values = decodeCommandValues(body, amf3);
    if (!values.ok()) {
        if (values.error().position < 0 || values.error().position > body.size()) fuzzamf::broken();
        return 0;
    }
    for (const AmfValue& v : *values)
        fuzzamf::touch(v);
    fuzzamf::checkStable(*values, amf3 ? AmfEncoding::Amf3 : AmfEncoding::Amf0);
    return 0;
}
