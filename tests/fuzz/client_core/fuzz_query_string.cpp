// Feeds arbitrary text to the parameter parser and every reader, and checks what must always hold.
#include "enum/ParameterEnum.h"
#include "utilities/ParametersManager.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 1 << 16) return 0;
    // First byte chooses the decoding: UTF-8, or raw UTF-16 units (reaches lone surrogates).
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype n = static_cast<qsizetype>(size - 1);
    const QString text =
        (data[0] & 1) ? QString(reinterpret_cast<const QChar*>(bytes), n / 2) : QString::fromUtf8(bytes, n);

    ParametersManager::resetForTests();
    ParametersManager::setParamsFromQueryString(text);
    const auto& set = ParametersManager::params();
    qsizetype total = 0;
    for (auto it = set.cbegin(); it != set.cend(); ++it) {
        // Decoding only shrinks; keys and values come from the text itself.
        check(!it.value().isValid() || it.value().toString().size() <= text.size());
        check(!it.key().contains(QLatin1Char('&')) && !it.key().contains(QLatin1Char('=')));
        total += it.key().size();
    }
    check(total <= text.size());

    const auto before = set;
    for (const auto key : ParameterEnum::all()) {
        ParametersManager::getBoolean(key);
        ParametersManager::getString(key, QStringLiteral("d"));
        ParametersManager::getNumber(key, 1.0);
        ParametersManager::getArray(key, std::nullopt, text.left(3));
    }
    check(ParametersManager::params() == before);
    ParametersManager::parseNumber(text);
    ParametersManager::toNumber(QVariant(text));
    return 0;
}
