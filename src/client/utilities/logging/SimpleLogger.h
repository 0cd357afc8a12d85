#pragma once
// The one logger of the client. A line is the caller text, ": " and the event text; the newest lines are
// kept in `messages` and every line is written to the console as "[" timestamp "]" line. In debug mode
// each line is also reported, fire and forget, to the web log endpoint with the attendee's e-mail address
// and the meeting's directory.
//
// The logger's debugMode, attendeeEmail and directory are those of the first meeting: the logger is made
// when the first Meeting starts (getInstance) and reads them then, once. Lines logged before that (the
// shell's own first lines) go to the console and `messages` only.
//
// No line carries an access number of the meeting: every value of the fields userPin, moderatorPin and
// dialInPin in a query string or a JSON text, and the current values of those parameters wherever they
// stand as a whole token (as they are, JSON-escaped and percent-encoded), become "****" in every line
// before it is kept, written or sent. Digits inside other words are left alone.

#include "utilities/Debug.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class SimpleLogger {
public:
    // The lines logged, oldest first: the newest KEPT_LINES of them, so that a client that stays in a
    // meeting for days (a ping line every few seconds, lines at every rejoin) does not grow without end.
    static QStringList messages;
    static constexpr qsizetype KEPT_LINES = 5000;

    static constexpr QLatin1String REDACTED{"****"};
    static constexpr QLatin1String LOG_PATH{"/meeting/log_state"};

    // The logger, made at the first call: debugMode, attendeeEmail and directory are read then, once.
    // The first Meeting calls it before its first line, so the values are those of the first meeting.
    static SimpleLogger* getInstance();
    // Whether the logger has been made.
    static bool exists();

    // Prepares the report: the log site (the primary one when screenShareUrl holds the service's domain
    // text after its first character, else the secondary one), path LOG_PATH, fields email and directory.
    // Runs by itself before the first report when nobody called it.
    static void init();

    // Logs one value; in debug mode also reports it. Texts are used as they are, other values as JSON
    // text (their plain text form when they cannot be encoded).
    // `where` names the calling function when its frame has no name of its own (a lambda).
    static void log(const QVariant& value, CallSite where = CallSite::here());
    // Logs one value locally only.
    static void _log(const QVariant& value, CallSite where = CallSite::here());

    bool debugMode() const { return debugMode_; }

    // The event text of a value (before masking).
    static QString eventText(const QVariant& value);
    // The caller text from the two caller names.
    static QString callerText(const QString& first, const QString& second);
    // "Tue Dec 20 17:05:09.007": local weekday, month, day, time, "." and the milliseconds in three digits.
    static QString timestamp(const QDateTime& when);
    // `text` with the current PIN values masked.
    static QString redact(const QString& text);

    // The prepared report address without the per-line fields; empty until init() ran.
    QUrl reportUrl() const { return reportUrl_; }

    // Test support: forgets the instance and the kept lines.
    static void resetForTests();

private:
    SimpleLogger();
    static void keep(const QVariant& value, const QString& first, const QString& second, bool report);
    // A frame's name, or the name of the function at `where` when the frame has none.
    static QString callerName(const QString& frame, CallSite where);

    bool debugMode_ = false;
    QString email_;
    QString directory_;
    QUrl reportUrl_;
    bool prepared_ = false;
};
