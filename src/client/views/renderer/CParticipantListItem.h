#pragma once
// The behaviour of one row of the participants lists: the participant's name (or "No Name") and, for a
// host, the meeting host's photo in the row's small profile frame. The row keeps the record it shows;
// setting the same record again, or none, changes nothing.

#include "model/domain/Participant.h"

#include <QPointer>
#include <QQuickItem>
#include <optional>

class CProfileImage;

class CParticipantListItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("component/profile/CProfileImage.h")
    // The row's data: a Participant (absent values are ignored).
    Q_PROPERTY(QVariant participant READ participant WRITE setParticipant NOTIFY participantChanged)
    Q_PROPERTY(QString nameText READ nameText NOTIFY participantChanged)
    Q_PROPERTY(CProfileImage* profileImage READ profileImage WRITE setProfileImage NOTIFY profileImageChanged)
    // Row measures in pixels of the density class.
    Q_PROPERTY(double rowHeight READ rowHeight CONSTANT)
    Q_PROPERTY(double pictureWidth READ pictureWidth CONSTANT)
public:
    static inline const QString NO_NAME = QStringLiteral(QT_TR_NOOP("No Name"));
    static constexpr double kRowHeight = 120;
    static constexpr double kPictureWidth = 67;

    explicit CParticipantListItem(QQuickItem* parent = nullptr);

    QVariant participant() const;
    void setParticipant(const QVariant& value);
    QString nameText() const { return nameText_; }
    CProfileImage* profileImage() const { return profileImage_; }
    void setProfileImage(CProfileImage* image);
    double rowHeight() const;
    double pictureWidth() const;

    // The row's name: the participant's name, or NO_NAME when that is empty.
    static QString rowName(const Participant& participant);
    static bool isHost(const Participant& participant);

signals:
    void participantChanged();
    void profileImageChanged();

private:
    void applyPhoto();

    std::optional<Participant> participant_;
    QString nameText_;
    QPointer<CProfileImage> profileImage_;
};
