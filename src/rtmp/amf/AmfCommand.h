#pragma once
// Bodies of command and data messages as lists of top-level AMF values.
//   type 20 / 18 (AMF0):  value value value ...
//   type 17 / 15 (AMF3):  0x00, then AMF0 values, any of which may be 0x11 + one AMF3 value.
// Shared object bodies (types 19 / 16) have their own framing and use Amf0Decoder/Amf0Encoder directly.

#include "rtmp/Result.h"
#include "rtmp/amf/Amf0.h"
#include "rtmp/amf/Amf3.h"
#include "rtmp/amf/AmfValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace rtmp {

// The connect command's `objectEncoding` numbers.
enum class AmfEncoding : quint8 { Amf0 = 0, Amf3 = 3 };

// In AMF3 commands the method name and transaction id stay plain AMF0 (02 string, 00 number): every
// reader takes those, while some read the name with a plain AMF0 string reader. Data messages (15)
// keep only the handler name plain: pass 1.
inline constexpr qsizetype kCommandPlainValues = 2;
inline constexpr qsizetype kDataPlainValues = 1;

// Decodes a whole body. `amf3Framing` for types 17 and 15: the body must start with the 0x00 format
// byte. In both framings any value may be 0x11 + AMF3; the AMF3 tables are kept for the whole body.
Result<QList<AmfValue>> decodeCommandValues(QByteArrayView body, bool amf3Framing,
                                            const AmfLimits& limits = AmfLimits());

// Encodes a whole body. Amf0: plain AMF0 values (AMF3-only kinds still go as 0x11 + AMF3).
// Amf3: the 0x00 format byte, the first `plainValues` values as AMF0 when they are strings,
// numbers, booleans, null, undefined or unsupported, and every other value as 0x11 + AMF3.
Result<QByteArray> encodeCommandValues(const QList<AmfValue>& values, AmfEncoding encoding,
                                       qsizetype plainValues = kCommandPlainValues);

} // namespace rtmp
