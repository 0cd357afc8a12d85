import QtQuick
import Parlivo

// The participants screen's layout: a header bar and the host list (one row high, it scrolls), then a
// second header bar and everybody else below it. No action bar; the tab bar stays shown.
CParticipantView {
    id: root
    objectName: "actionView"
    title: qsTr("Participants")
    actionBarVisible: false
    tabBarVisible: true
    rootContainer: container

    states: [State { name: "portrait" }, State { name: "landscape" }]

    Rectangle {
        id: container
        objectName: "rootContainer"
        // the screen, or on a tablet the callout the screen is shown in
        width: root.inCallout ? root.calloutSize.width : root.width
        height: root.inCallout ? root.calloutSize.height : root.height
        color: "#f2f2f2"

        ParticipantBar {
            id: bar1
            objectName: "participantBar1"
            width: parent.width
            height: root.participantBarHeight
            label: qsTr("Hosts")
        }
        ListView {
            id: list1
            objectName: "participantList1"
            model: root.shown ? root.hostDataProvider : null
            anchors.top: bar1.bottom
            width: parent.width
            height: root.hostListHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            delegate: ParticipantListItem {
                // the model's "participant" role sets the row's data
                required participant
                width: ListView.view.width
            }
        }
        ParticipantBar {
            id: bar2
            objectName: "participantBar2"
            anchors.top: list1.bottom
            width: parent.width
            height: root.participantBarHeight
            label: qsTr("Participants")
        }
        ListView {
            id: list2
            objectName: "participantList2"
            model: root.shown ? root.participantDataProvider : null
            anchors.top: bar2.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            delegate: ParticipantListItem {
                // the model's "participant" role sets the row's data
                required participant
                width: ListView.view.width
            }
        }
    }
}
