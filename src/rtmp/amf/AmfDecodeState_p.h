#pragma once
// Internal: the state of decoding one message, shared by the AMF0 and AMF3 readers so that 0x11
// values inside AMF0 see the message's AMF3 tables and the same depth and size budget.

#include "rtmp/Result.h"
#include "rtmp/amf/Amf3.h"
#include "rtmp/amf/AmfValue.h"
#include "rtmp/amf/ByteReader.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringDecoder>

namespace rtmp::detail {

class AmfDecodeState {
public:
    AmfDecodeState(ByteReader& reader, const AmfLimits& limits);

    Result<AmfValue> readAmf0();
    Result<AmfValue> readAmf3();

    ByteReader& in;
    const AmfLimits limits;

    // ---- shared helpers ----
    // Errors at a byte position.
    static Error fail(const QString& what, qsizetype at) { return Error(what, at); }
    Error truncated(const char* what, qsizetype at) const;
    // Reads `length` bytes as strict UTF-8 (bad sequences are an error, a leading BOM is kept).
    Result<QString> readUtf8(qsizetype length, qsizetype at);
    // Takes `units` from the decoded-size budget; false (and an error) when it runs out.
    bool spend(qint64 units);
    Error budgetError(qsizetype at) const;

    // Nesting guard: enter() fails past the depth cap; leave() undoes it.
    bool enter() { return ++depth <= limits.maxDepth; }
    void leave() { --depth; }
    Error depthError(qsizetype at) const;

    // A slot in a reference table: filled once the value is complete, so a reference to a value
    // still being read (a cycle) is told apart.
    struct Slot {
        AmfValue value;
        qint64 weight = 0; // budget units the value took, charged again per reference
        bool done = false;
    };

    int depth = 0;
    qint64 budget = 0;

    // AMF0 reference table (objects, typed objects, ECMA and strict arrays).
    QList<Slot> amf0Objects;
    // AMF3 tables.
    QList<QString> amf3Strings;
    QList<qint64> amf3StringWeights;
    QList<Slot> amf3Objects;
    QList<AmfTraits> amf3Traits;

private:
    // AMF0
    Result<AmfMembers> readAmf0Pairs();
    // AMF3
    Result<quint32> readU29(qsizetype at);
    Result<QString> readAmf3String();
    Result<AmfValue> readAmf3Reference(quint32 header, qsizetype at);
    Result<AmfValue> readAmf3Object(qsizetype at);
    Result<AmfValue> readAmf3Array(qsizetype at);
    // Name/value pairs up to the empty name (array associative parts, dynamic members).
    Result<void> readAmf3Pairs(AmfMembers& out, const QString& keyContext);
    Result<AmfValue> readAmf3Vector(quint8 marker, qsizetype at);
    Result<AmfValue> readAmf3Dictionary(qsizetype at);
    qsizetype reserveAmf3Slot();
    void fillAmf3Slot(qsizetype index, const AmfValue& value, qint64 weight);

    QStringDecoder utf8_;
};

} // namespace rtmp::detail
