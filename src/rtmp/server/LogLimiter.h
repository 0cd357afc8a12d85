#pragma once
// Keeps floods from flooding the log: the same warning from the same cause is written at most once per
// interval, and the line that is written says how many like it were held back since the last one.
//
//     int held = 0;
//     if (limiter_.allow(QStringLiteral("listener full"), &held))
//         qCWarning(lcServer).noquote() << LogLimiter::withHeldBack(text, held);

#include <QHash>
#include <QString>

namespace rtmp {

class LogLimiter {
public:
    explicit LogLimiter(qint64 intervalMs = 10000) : intervalMs_(intervalMs) {}

    // True when a line for `cause` may be written now; `held` gets the lines held back since the last
    // one written for it.
    bool allow(const QString& cause, int* held);
    // `text`, followed by how many were held back when there were any.
    static QString withHeldBack(const QString& text, int held);
    qint64 intervalMs() const { return intervalMs_; }

private:
    struct Entry {
        qint64 lastMs = 0;
        int held = 0;
    };
    qint64 intervalMs_;
    QHash<QString, Entry> entries_;
};

} // namespace rtmp
