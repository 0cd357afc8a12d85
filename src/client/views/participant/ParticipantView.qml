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
    participantBar1: bar1
    participantBar2: bar2
    participantList1: list1
    participantList2: list2

    states: [State { name: "portrait" }, State { name: "landscape" }]

    Rectangle {
        id: container
        objectName: "rootContainer"
        width: root.width
        height: root.height
        color: "#f2f2f2"

        ParticipantBar {
            id: bar1
            objectName: "participantBar1"
            width: parent.width
            label: qsTr("Hosts")
        }
        ListView {
            id: list1
            objectName: "participantList1"
            model: root.shown ? root.hostDataProvider : null
            anchors.top: bar1.bottom
            width: parent.width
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
