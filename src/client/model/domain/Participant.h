#pragma once
// One entry of the participant list.

#include <QMetaType>
#include <QString>

class Participant {
    Q_GADGET
    Q_PROPERTY(QString firstName MEMBER firstName)
    Q_PROPERTY(QString lastName MEMBER lastName)
    Q_PROPERTY(QString uid MEMBER uid)
    Q_PROPERTY(QString meetingMode MEMBER meetingMode)
    Q_PROPERTY(QString name READ getName)
public:
    Participant() = default;
    Participant(QString firstName, QString lastName, QString uid, QString meetingMode)
        : firstName(std::move(firstName)), lastName(std::move(lastName)), uid(std::move(uid)),
          meetingMode(std::move(meetingMode)) {}

    QString firstName;   // the whole name as the server sends it
    QString lastName;    // "" for entries made from the server's list
    QString uid;         // the participant's identifier on the server
    QString meetingMode; // the participant's role, a MeetingMode text

    // firstName alone when lastName is empty, otherwise firstName, a blank and lastName.
    QString getName() const;

    bool operator==(const Participant&) const = default;
};

Q_DECLARE_METATYPE(Participant)
