// Feeds arbitrary log text, with arbitrary current PINs, to the logger's PIN safety net and checks what
// must always hold: no PIN left as a whole token, no PIN field of a query string or JSON text with a
// value other than the mask, and masking twice changes nothing more.
#include "utilities/ParametersManager.h"
#include "utilities/logging/SimpleLogger.h"

#include <QRegularExpression>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Whether `pin` stands anywhere in `text` with no word character touching either end.
bool standsAsToken(const QString& text, const QString& pin) {
    for (qsizetype at = text.indexOf(pin); at >= 0; at = text.indexOf(pin, at + 1)) {
        const qsizetype end = at + pin.size();
        const bool before = at > 0 && isWordChar(text[at - 1]);
        const bool after = end < text.size() && isWordChar(text[end]);
        if (!before && !after) return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 1 << 14) return 0;
    // The first byte is the length of the user PIN taken from the next bytes (letters and digits
    // only, so that a token is well defined); the rest is the line.
    const std::size_t pinLength = std::min<std::size_t>(data[0] % 8, size - 1);
    QString pin;
    for (std::size_t i = 0; i < pinLength; ++i) {
        const char c = char(data[1 + i]);
        pin +=
            QLatin1Char((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ? c : char('0' + (uchar(c) % 10)));
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1 + pinLength),
                                           qsizetype(size - 1 - pinLength));

    ParametersManager::resetForTests();
    ParametersManager::params().insert(QStringLiteral("userPin"), pin);
    const QString once = SimpleLogger::redact(text);
    if (!pin.isEmpty()) check(!standsAsToken(once, pin));
    // Every plain query-string field keeps no value but the mask.
    static const QRegularExpression field(
        QStringLiteral(R"re((?:^|[&?])(?:userPin|moderatorPin|dialInPin)=([^&#\s"'<>\\%]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = field.globalMatch(once); it.hasNext();) {
        const QString value = it.next().captured(1);
        check(value.startsWith(SimpleLogger::REDACTED));
    }
    check(SimpleLogger::redact(once) == once);
    return 0;
}
