// A client call as it comes off the wire (an AMF0 or AMF3 command body) through the checks of the
// meeting and phone applications. Input: one byte of options (bit 0 phone, bit 1 AMF3 framing), then
// the body. A number as the first value picks one of the known methods, so every method gets deep input.

#include "MeetingCalls.h"

#include "rtmp/amf/AmfCommand.h"

#include <cstdint>
#include <cstdlib>

using namespace service;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const CallScope scope = (data[0] & 1) ? CallScope::Phone : CallScope::Meeting;
    const bool amf3 = (data[0] & 2) != 0;
    const auto decoded = rtmp::decodeCommandValues(
        QByteArrayView(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), amf3);
    if (!decoded.ok() || decoded.value().isEmpty()) return 0;
    const QList<rtmp::AmfValue>& values = decoded.value();
    QString method = values[0].toString();
    if (values[0].isNumber()) {
        const QStringList names = knownMethods(scope);
        method = names[int(std::llabs(values[0].toInteger()) % names.size())];
    }
    CallLimits limits;
    const CallParseResult r = parseCall(scope, method, values.mid(1), limits);
    if (r.ok) {
        // Every text that passed is within the largest bound there is.
        for (const QString& t : r.call.texts)
            if (t.size() > limits.maxMessageCharacters) std::abort();
    } else if (r.error.isEmpty()) {
        std::abort();
    }
    const QString name = cleanName(values.value(1).toString(), limits.maxNameCharacters);
    if (name.size() > limits.maxNameCharacters) std::abort();
    for (QChar c : name)
        if (c.unicode() < 0x20) std::abort();
    return 0;
}
