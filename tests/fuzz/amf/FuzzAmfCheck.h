#pragma once
// What every AMF fuzz target checks on a successful decode: the value can be looked at (text form,
// QVariant), and encoding is stable: decode(encode(v)) encodes to the same bytes again.

#include "rtmp/amf/AmfCommand.h"

#include <cstdlib>

namespace fuzzamf {

inline void touch(const rtmp::AmfValue& v) {
    (void)v.toDebugString();
    (void)v.toQVariant();
    (void)(v == v);
}

[[noreturn]] inline void broken() {
    std::abort();
}

inline void checkStable(const QList<rtmp::AmfValue>& values, rtmp::AmfEncoding encoding) {
    using namespace rtmp;
    const auto first = encodeCommandValues(values, encoding);
    if (!first.ok())
        return; // some decoded values have no form in this encoding (e.g. an empty sealed name in AMF0)
    const auto again = decodeCommandValues(*first, encoding == AmfEncoding::Amf3);
    if (!again.ok() || again->size() != values.size()) broken();
    const auto second = encodeCommandValues(*again, encoding);
    if (!second.ok() || *second != *first) broken();
}

} // namespace fuzzamf
