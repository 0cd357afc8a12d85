#pragma once
// A value or an error with context, for code that reads outside input. Nothing here throws: a failed
// parse is an ordinary value that the caller inspects and passes up with more context.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <utility>
#include <variant>

namespace rtmp {

struct Error {
    QString message;         // what went wrong, e.g. "string length 900 exceeds the 12 bytes left"
    qsizetype position = -1; // byte offset in the input where it was found, -1 when not about input
    QStringList context;     // outermost first: "argument 3", "member \"info\"", ...

    Error() = default;
    explicit Error(QString what, qsizetype at = -1) : message(std::move(what)), position(at) {}

    // Adds an outer level of context (callers wrap as the error travels up).
    Error& within(const QString& where) {
        context.prepend(where);
        return *this;
    }
    // A deep path is told by its first and last steps, with the count of those between.
    static constexpr int kPathEnds = 3;

    // "argument 3 > member "info": string length 900 exceeds the 12 bytes left (at byte 41)"; a path of
    // more than 2 * kPathEnds steps as "a > b > c > ... 44 more ... > x > y > z".
    QString toString() const {
        QString text;
        if (context.size() > 2 * kPathEnds) {
            text = context.mid(0, kPathEnds).join(QStringLiteral(" > ")) +
                   QStringLiteral(" > ... %1 more ... > ").arg(context.size() - 2 * kPathEnds) +
                   context.mid(context.size() - kPathEnds).join(QStringLiteral(" > ")) + QStringLiteral(": ");
        } else if (!context.isEmpty()) {
            text = context.join(QStringLiteral(" > ")) + QStringLiteral(": ");
        }
        text += message;
        if (position >= 0) text += QStringLiteral(" (at byte %1)").arg(position);
        return text;
    }
};

template <typename T> class [[nodiscard]] Result {
public:
    Result(const T& value) : data_(value) {}
    Result(T&& value) : data_(std::move(value)) {}
    Result(Error error) : data_(std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only valid when ok().
    const T& value() const& { return std::get<0>(data_); }
    T& value() & { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

    // Only valid when !ok().
    const Error& error() const { return std::get<1>(data_); }
    Error& error() { return std::get<1>(data_); }

private:
    std::variant<T, Error> data_;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const Error& error() const { return error_; }
    Error& error() { return error_; }

private:
    Error error_;
    bool ok_ = true;
};

} // namespace rtmp
