#pragma once
// The one logger of the client. A line is the caller text, ": " and the event text; every line is kept in
// `messages` and written to the console as "[" timestamp "]" line. In debug mode (the debugMode
// parameter at the first use) each line is also reported, fire and forget, to the web log endpoint with
// the attendee's e-mail address and the meeting's directory.
//
// No line carries an access number of the meeting: the current values of userPin, moderatorPin and
// dialInPin (as they are, JSON-escaped and percent-encoded) are replaced by "****" in every line before
// it is kept, written or sent. An empty PIN masks nothing.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class SimpleLogger {
public:
    // Every line logged since the process started, oldest first; it only grows.
    static QStringList messages;

    static constexpr QLatin1String REDACTED{"****"};
    static constexpr QLatin1String LOG_PATH{"/meeting/log_state"};

    // The logger, made at the first call: debugMode, attendeeEmail and directory are read then, once.
    static SimpleLogger* getInstance();

    // Prepares the report: the log site (the primary one when screenShareUrl holds the service's domain
    // text after its first character, else the secondary one), path LOG_PATH, fields email and directory.
    // Runs by itself before the first report when nobody called it.
    static void init();

    // Logs one value; in debug mode also reports it. Texts are used as they are, other values as JSON
    // text (their plain text form when they cannot be encoded).
    static void log(const QVariant& value);
    // Logs one value locally only.
    static void _log(const QVariant& value);

    bool debugMode() const { return debugMode_; }

    // The event text of a value (before masking).
    static QString eventText(const QVariant& value);
    // The caller text from the two caller names.
    static QString callerText(const QString& first, const QString& second);
    // "Tue Dec 20 17:05:09.7": local weekday, month, day, time, "." and the milliseconds.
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

    bool debugMode_ = false;
    QString email_;
    QString directory_;
    QUrl reportUrl_;
    bool prepared_ = false;
};
