#pragma once
// Where every part finds the current meeting and its models. The locator makes them together at its
// first use, replaces them together at reset() (leaving a meeting, or a new join while connected) and
// tears them down at destroy() (application exit).
//
// Only getInstance() makes the one instance: constructing it any other way, or a second time while one
// exists, throws Exception("StreamViewerModelLocator").

#include <QObject>
#include <QPointer>

#include <functional>

class Meeting;
class MeetingHost;
class MainViewPresentationModel;
class ChatViewPresentationModel;
namespace rtmp {
class MediaConnection;
}

class StreamViewerModelLocator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* currentMeeting READ currentMeetingObject NOTIFY currentMeetingChanged)
    Q_PROPERTY(QObject* currentMeetingHost READ currentMeetingHostObject NOTIFY currentMeetingHostChanged)
    Q_PROPERTY(QObject* mainViewPresentationModel READ mainViewPresentationModel NOTIFY
                   mainViewPresentationModelChanged)
    Q_PROPERTY(QObject* chatViewPresentationModel READ chatViewPresentationModel NOTIFY
                   chatViewPresentationModelChanged)
public:
    // Throws unless called from getInstance() while no instance exists.
    StreamViewerModelLocator();
    ~StreamViewerModelLocator() override;

    static StreamViewerModelLocator* getInstance();
    // The instance if there is one, without making it.
    static StreamViewerModelLocator* existingInstance();

    static Meeting* getCurrentMeeting();
    // The current models, typed (creating the instance if needed, like getCurrentMeeting).
    static MainViewPresentationModel* getMainViewPresentationModel();
    static ChatViewPresentationModel* getChatViewPresentationModel();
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
    // The models as QObjects (QML reads them as properties); the typed forms are the static getters.
    QObject* mainViewPresentationModel() const;
    QObject* chatViewPresentationModel() const;

    // Told of every step of making, replacing and tearing down the four objects, in order: "create" or
    // "destroy" with the object (diagnostics and tests; an empty function removes it).
    using LifecycleObserver = std::function<void(const char* step, QObject* object)>;
    static void setLifecycleObserver(LifecycleObserver observer);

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

    void destroyMeeting();
    void createMeeting();
    void createMeetingHost();

    Meeting* currentMeeting_ = nullptr;
    MeetingHost* currentMeetingHost_ = nullptr;
    MainViewPresentationModel* mainViewPresentationModel_ = nullptr;
    ChatViewPresentationModel* chatViewPresentationModel_ = nullptr;
};
