#pragma once
// Where every part finds the current meeting and its models. The locator makes them together at its
// first use, replaces them together at reset() (leaving a meeting, or a new join while connected) and
// tears them down at destroy() (application exit).
//
// Only getInstance() makes the one instance: constructing it any other way, or a second time while one
// exists, throws Exception("StreamViewerModelLocator").

#include <QObject>
#include <QPointer>

class Meeting;
class MeetingHost;
namespace rtmp {
class MediaConnection;
}

class StreamViewerModelLocator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* currentMeeting READ currentMeetingObject NOTIFY currentMeetingChanged)
    Q_PROPERTY(QObject* currentMeetingHost READ currentMeetingHostObject NOTIFY currentMeetingHostChanged)
    Q_PROPERTY(QObject* mainViewPresentationModel READ mainViewPresentationModel NOTIFY mainViewPresentationModelChanged)
    Q_PROPERTY(QObject* chatViewPresentationModel READ chatViewPresentationModel NOTIFY chatViewPresentationModelChanged)
public:
    // Throws unless called from getInstance() while no instance exists.
    StreamViewerModelLocator();
    ~StreamViewerModelLocator() override;

    static StreamViewerModelLocator* getInstance();
    // The instance if there is one, without making it.
    static StreamViewerModelLocator* existingInstance();

    static Meeting* getCurrentMeeting();
    static MeetingHost* getCurrentHost();
    static rtmp::MediaConnection* getNetConnection();

    // Replaces the meeting and its models (only when an instance exists).
    static void reset();
    // Tears them down and forgets the instance.
    static void destroy();

    Meeting* currentMeeting() const { return currentMeeting_; }
    MeetingHost* currentMeetingHost() const { return currentMeetingHost_; }
    QObject* currentMeetingObject() const;
    QObject* currentMeetingHostObject() const;
    QObject* mainViewPresentationModel() const { return mainViewPresentationModel_; }
    QObject* chatViewPresentationModel() const { return chatViewPresentationModel_; }

signals:
    void currentMeetingChanged();
    void currentMeetingHostChanged();
    void mainViewPresentationModelChanged();
    void chatViewPresentationModelChanged();

private:
    void createMainViewModel();
    void createChatViewModel();
    void destroyMainViewModel();
    void destroyChatViewModel();

    Meeting* currentMeeting_ = nullptr;
    MeetingHost* currentMeetingHost_ = nullptr;
    QObject* mainViewPresentationModel_ = nullptr;
    QObject* chatViewPresentationModel_ = nullptr;
};
