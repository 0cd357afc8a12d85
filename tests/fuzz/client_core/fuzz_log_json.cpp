// Builds values of any shape from arbitrary bytes (texts of any UTF-16 units, doubles of any bit
// pattern, integers at their limits, maps with any keys, nesting past the writer's depth) and checks
// that a log line's event text is exactly the compact JSON Qt writes for the value.
#include "utilities/logging/SimpleLogger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Bytes {
    const std::uint8_t* at;
    std::size_t left;
    std::uint8_t byte() {
        if (!left) return 0;
        --left;
        return *at++;
    }
    template <typename T> T raw() {
        T v{};
        unsigned char b[sizeof(T)];
        for (unsigned char& c : b)
            c = byte();
        std::memcpy(&v, b, sizeof(T));
        return v;
    }
};

QString text(Bytes& in) {
    QString t;
    for (int n = in.byte() % 12; n > 0 && in.left; --n)
        t += QChar(char16_t(in.raw<std::uint16_t>()));
    return t;
}

QVariant value(Bytes& in, int depth) {
    switch (in.byte() % 12) {
    case 0:
        return text(in);
    case 1:
        return in.raw<int>();
    case 2:
        return qlonglong(in.raw<std::int64_t>());
    case 3:
        return in.raw<double>();
    case 4:
        return double(in.raw<std::int64_t>() >> (in.byte() % 64));
    case 5:
        return in.raw<float>();
    case 6:
        return in.raw<unsigned>();
    case 7:
        return bool(in.byte() & 1);
    case 8:
        return in.byte() & 1 ? QVariant() : QVariant::fromValue(nullptr);
    case 9: {
        QVariantList list;
        for (int n = in.byte() % 5; n > 0 && in.left && depth < 90; --n)
            list << value(in, depth + 1);
        return list;
    }
    case 10: {
        QVariantMap map;
        for (int n = in.byte() % 5; n > 0 && in.left && depth < 90; --n) {
            const QString key = text(in);
            map.insert(key, value(in, depth + 1));
        }
        return map;
    }
    default:
        return QStringList{text(in), text(in)};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 14) return 0;
    Bytes in{data, size};
    // A list around the value: what the line holds is then never a lone text or null, which the
    // logger writes as they are rather than as JSON.
    const QVariant wrapped = QVariantList{value(in, 0)};
    const QByteArray qt =
        QJsonDocument(QJsonValue::fromVariant(wrapped).toArray()).toJson(QJsonDocument::Compact);
    if (SimpleLogger::eventText(wrapped) != QString::fromUtf8(qt)) std::abort();
    return 0;
}
