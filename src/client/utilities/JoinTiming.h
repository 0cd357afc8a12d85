#pragma once
// When a join shows its first picture, measured from the application's launch and from the answer of
// the meeting-settings lookup, on the platform clock. The shell marks the launch, the lookup marks its
// answer; the shared-screen stream marks its decoder's first picture, and the log line and the
// headless attendee's closing line both read that one mark.

#include <QString>
#include <QtGlobal>
#include <optional>

class JoinTiming {
public:
    struct FirstPicture {
        qint64 sinceLaunchMs = -1;       // -1: the launch was never marked
        qint64 sinceLookupAnswerMs = -1; // -1: no lookup answer was marked
    };

    static void markLaunch();
    static void markLookupAnswer();
    // A stream's first picture, now: its figures, kept as the join's first when it is the first mark
    // since the start (or since clear()).
    static FirstPicture markFirstPicture();
    // The join's first picture, if one was marked.
    static std::optional<FirstPicture> firstPicture();
    // "first picture of the join: 812 ms since launch, 95 ms since the lookup answer"; a mark that was
    // never set is said to be unknown.
    static QString text(const FirstPicture& picture);
    // Forgets every mark (tests).
    static void clear();

private:
    static qint64 launchMs_;
    static qint64 lookupMs_;
    static std::optional<FirstPicture> first_;
};
