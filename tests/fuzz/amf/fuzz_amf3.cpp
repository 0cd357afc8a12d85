// One AMF3 value with fresh tables, as a ByteArray or shared object slot would hold it.
#include "FuzzAmfCheck.h"

#include "rtmp/amf/Amf3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rtmp;
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    ByteReader reader(input);
    Amf3Decoder decoder(reader);
    const auto value = decoder.read();
    if (!value.ok()) {
        if (value.error().position < 0 || value.error().position > qsizetype(size)) fuzzamf::broken();
        return 0;
    }
    fuzzamf::touch(*value);
    const auto first = encodeAmf3(*value);
    if (!first.ok()) fuzzamf::broken(); // everything AMF3 decodes, AMF3 can carry
    const auto again = decodeAmf3(*first);
    // AMF3 carries everything an AMF3 decode produces, so the value comes back exactly.
    if (!again.ok() || !(*again == *value)) fuzzamf::broken();
    const auto second = encodeAmf3(*again);
    if (!second.ok() || *second != *first) fuzzamf::broken();
    fuzzamf::checkStable({*value}, AmfEncoding::Amf0);
    return 0;
}
