#pragma once
// Names of calling functions, from the call stack.
//
// Names come from the symbols of the running program: a debug build (PARLIVO_CALL_STACK, set for the
// Debug configuration, with the program linked -rdynamic so that its functions are named) resolves the
// return addresses with backtrace() and dladdr() and demangles them. Other builds, and programs whose
// symbols cannot be resolved, have no call-stack information: getCaller() then answers NO_CALLER and the
// logger writes "-NA-". Functions that the compiler inlined or that have internal linkage have no frame
// or name of their own.

#include <QLatin1String>
#include <QString>
#include <optional>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

// Where a call was written, as the compiler names the function around it (a lambda included). Taken as
// a default argument, `CallSite::here()` is the caller's. Compilers without source locations give "".
struct CallSite {
    const char* function = "";
#if defined(__cpp_lib_source_location)
    static constexpr CallSite here(const std::source_location& where = std::source_location::current()) {
        return CallSite{where.function_name()};
    }
#else
    static constexpr CallSite here() {
        return CallSite{};
    }
#endif
};

class Debug {
public:
    Debug() = delete;

    static constexpr QLatin1String NO_CALLER{"No caller could be found."};

    // The name of a calling function: index 0 is the caller of the function that called getCaller, each
    // step further up adds one. NO_CALLER when there is no such frame or it cannot be named.
    static QString getCaller(int index = 0);

    // Whether this build provides call-stack information; fixed for the process.
    static bool hasCallStack();

    // The name of one frame from its demangled symbol: a method gives the class's short name, "." and the
    // method's name ("Meeting.tryConnection"); a constructor, and a function outside any class, gives its
    // qualified name with "::" replaced by "." ("Meeting", "ns.helper"); a lambda is named by the function
    // it is in. Parameter lists and template arguments are dropped.
    static QString frameName(const QString& demangled);

    // Test support: pretends the build has (true) or lacks (false) call-stack information; nullopt
    // restores the build's own answer.
    static void overrideCallStackForTests(std::optional<bool> available);
};
