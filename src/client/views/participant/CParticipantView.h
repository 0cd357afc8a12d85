#pragma once
// The behaviour of the participants screen: who is in the meeting, in two lists under two header bars,
// the hosts first and everybody else below, both in the server's order. The source is the current
// meeting's participant list; every ParticipantEvent::LIST_CHANGE refills both lists from the meeting
// that is current at that moment. The screen has no controls of its own.

#include "model/domain/Participant.h"
#include "views/BaseView.h"

#include <QList>
#include <QPointer>
#include <optional>

class ParticipantCollection;

class CParticipantView : public BaseView {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("component/participant/ParticipantCollection.h")
    Q_PROPERTY(ParticipantCollection* hostDataProvider READ hostDataProvider NOTIFY dataProvidersChanged)
    Q_PROPERTY(ParticipantCollection* participantDataProvider READ participantDataProvider NOTIFY
                   dataProvidersChanged)
    // Whether the lists show the collections: from the first filling after the screen is added until
    // it is removed. The layout's lists bind their models to it.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    // The height of both header bars (pixels, by the application's density) and of the host list
    // (one row, in the application's units); the layout binds them.
    Q_PROPERTY(double participantBarHeight READ participantBarHeight NOTIFY densityChanged)
    Q_PROPERTY(double hostListHeight READ hostListHeight NOTIFY densityChanged)
public:
    static constexpr double kBarHeightAt320 = 46;  // pixels
    static constexpr double kBarHeightOther = 23;  // pixels, 240 dpi included
    static constexpr double kHostListHeight = 120; // units: one row

    explicit CParticipantView(QQuickItem* parent = nullptr);
    ~CParticipantView() override;

    ParticipantCollection* hostDataProvider() const { return hostDataProvider_; }
    ParticipantCollection* participantDataProvider() const { return participantDataProvider_; }

    static double barHeightFor(int applicationDpi);
    bool shown() const { return shown_; }
    double participantBarHeight() const;
    double hostListHeight() const;

signals:
    void dataProvidersChanged();
    void shownChanged();
    void densityChanged();

protected:
    void onAddEventHandler() override;
    void onRemoveEventHandler() override;

private:
    void onParticipantListChange();
    void populateLists(const std::optional<QList<Participant>>& participants);
    void setShown(bool shown);
    std::optional<QList<Participant>> currentParticipants() const;

    bool shown_ = false;
    ParticipantCollection* hostDataProvider_ = nullptr;
    ParticipantCollection* participantDataProvider_ = nullptr;
};
