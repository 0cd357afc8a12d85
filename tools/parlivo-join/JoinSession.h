#pragma once
// A headless attendee: looks the meeting up and joins it through the model locator exactly as the app
// does, printing every application event as one JSON line.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTextStream>

#include "AttendeeActivity.h"
class ScreenWatch;

struct JoinOptions {
    QString link; // a parlivo: link, merged into the parameters as the login screen does
    QString name;
    QString meeting;
    int seconds = 0; // 0 runs until interrupted
    ActivityOptions activity;
    bool countFrames = false; // play the shared screen and print its picture count each second
};

class JoinSession : public QObject {
    Q_OBJECT
public:
    explicit JoinSession(JoinOptions options, QObject* parent = nullptr);
    ~JoinSession() override;

    // Starts the lookup; false (with a message printed) when the name or meeting ID is missing.
    bool start();
    bool joined() const { return joined_; }

    void printLine(const QJsonObject& line);
    // The closing figures as one JSON line (what was seen, heard and said).
    void printSummary();
    // With --count-frames: the last picture count, for the end of the run.
    void printScreenFigures();

signals:
    void finished(int exitCode);

private:
    void onLookupSucceeded();
    void onLookupFailed(const QString& message);
    void finish();

    JoinOptions options_;
    QTextStream out_;
    bool joined_ = false;
    bool finishing_ = false;
    bool summaryPrinted_ = false;
    AttendeeActivity activity_;
    ScreenWatch* screen_ = nullptr;
};
