#pragma once
// When a join shows its first picture, measured from the application's launch and from the answer of
// the meeting-settings lookup, on the platform clock. The shell marks the launch, the lookup marks its
// answer; the shared-screen stream logs the line when its decoder hands over its first picture.

#include <QString>
#include <QtGlobal>

class JoinTiming {
public:
    static void markLaunch();
    static void markLookupAnswer();
    // "first picture of the join: 812 ms since launch, 95 ms since the lookup answer"; a mark that was
    // never set is said to be unknown.
    static QString firstPictureText();
    // Forgets both marks (tests).
    static void clear();

private:
    static qint64 launchMs_;
    static qint64 lookupMs_;
};
