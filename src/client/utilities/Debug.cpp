#include "utilities/Debug.h"

#include <QStringList>

#if PARLIVO_CALL_STACK
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#endif

namespace {

std::optional<bool> g_override;

// Drops everything between balanced `open`/`close` pairs, the pairs included.
QString dropBalanced(const QString& s, QChar open, QChar close) {
    QString out;
    int depth = 0;
    for (QChar c : s) {
        if (c == open) {
            ++depth;
        } else if (c == close && depth > 0) {
            --depth;
        } else if (depth == 0) {
            out += c;
        }
    }
    return out;
}

#if PARLIVO_CALL_STACK
QString nameOfAddress(void* address) {
    Dl_info info{};
    // A return address points after the call; one byte back is inside the calling function.
    if (!dladdr(static_cast<char*>(address) - 1, &info) || !info.dli_sname) return QString(Debug::NO_CALLER);
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    const QString text = QString::fromUtf8(status == 0 && demangled ? demangled : info.dli_sname);
    std::free(demangled);
    return Debug::frameName(text);
}

// Where this program's own frames begin: a sanitizer's backtrace() adds frames of its own on top.
int firstOwnFrame(void* const* frames, int n) {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&Debug::getCaller), &self)) return n;
    for (int i = 0; i < n; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) && info.dli_fbase == self.dli_fbase) return i;
    }
    return n;
}

// Frames above the function that calls this one: 0 is that function's caller.
QString nameOfFrame(void* const* frames, int n, int above) {
    const int at = firstOwnFrame(frames, n) + 1 + above;
    return at < n ? nameOfAddress(frames[at]) : QString(Debug::NO_CALLER);
}

constexpr int kSlack = 8; // room for frames of an intercepting backtrace()

// Resolves the frame of its own caller: the build can name functions when this gives "Debug.hasCallStack".
__attribute__((noinline)) QString nameOfCaller() {
    void* frames[2 + kSlack];
    const int n = backtrace(frames, 2 + kSlack);
    return nameOfFrame(frames, n, 0);
}
#endif

} // namespace

__attribute__((noinline)) bool Debug::hasCallStack() {
    if (g_override) return *g_override;
#if PARLIVO_CALL_STACK
    static const bool available = nameOfCaller() == QLatin1String("Debug.hasCallStack");
    return available;
#else
    return false;
#endif
}

void Debug::overrideCallStackForTests(std::optional<bool> available) {
    g_override = available;
}

__attribute__((noinline)) QString Debug::getCaller(int index) {
#if PARLIVO_CALL_STACK
    if (index < 0 || index > 60 || !hasCallStack()) return QString(NO_CALLER);
    // Past this function's own frame: the function that called it, then index 0.
    void* frames[64 + kSlack];
    const int n = backtrace(frames, index + 3 + kSlack);
    return nameOfFrame(frames, n, index + 1);
#else
    Q_UNUSED(index);
    return QString(NO_CALLER);
#endif
}

QString Debug::frameName(const QString& demangled) {
    QString s = demangled.trimmed();
    const qsizetype clone = s.indexOf(QLatin1String(" [clone"));
    if (clone >= 0) s.truncate(clone);
    s.replace(QLatin1String("(anonymous namespace)"), QLatin1String("{anonymous}"));
    // A lambda is named by the function it is in.
    // The compiler's own form of a function's name writes a lambda as "::<lambda(...)>".
    for (const QLatin1String mark : {QLatin1String("::{lambda("), QLatin1String("::<lambda(")}) {
        const qsizetype lambda = s.indexOf(mark);
        if (lambda >= 0) s.truncate(lambda);
    }
    // The parameter list (and any qualifiers after it): the last ")" and its matching "(".
    const qsizetype close = s.lastIndexOf(QLatin1Char(')'));
    if (close >= 0) {
        int depth = 0;
        for (qsizetype i = close; i >= 0; --i) {
            if (s[i] == QLatin1Char(')')) ++depth;
            if (s[i] == QLatin1Char('(') && --depth == 0) {
                s.truncate(i);
                break;
            }
        }
    }
    // An operator's own name holds brackets that are not template arguments: keep it aside.
    QString operatorName;
    qsizetype op = s.lastIndexOf(QLatin1String("::operator"));
    if (op >= 0) {
        operatorName = s.mid(op + 2);
        s.truncate(op);
    } else if (s.startsWith(QLatin1String("operator"))) {
        operatorName = s;
        s.clear();
    }
    s = dropBalanced(s, QLatin1Char('<'), QLatin1Char('>'));
    // A return type in front (template functions carry one) ends at the last blank.
    const qsizetype blank = s.lastIndexOf(QLatin1Char(' '));
    if (blank >= 0) s = s.mid(blank + 1);

    QStringList parts = s.split(QLatin1String("::"), Qt::SkipEmptyParts);
    if (!operatorName.isEmpty()) parts << operatorName;
    if (parts.isEmpty()) return QString(NO_CALLER);
    const qsizetype n = parts.size();
    if (n >= 2 && parts[n - 1] == parts[n - 2]) { // a constructor
        parts.removeLast();
        return parts.join(QLatin1Char('.'));
    }
    if (n >= 2) return parts[n - 2] + QLatin1Char('.') + parts[n - 1];
    return parts[0];
}
