import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Parlivo

// The meeting screen's layout: the shared screen in the zoom-and-pan container over the whole content
// area, the presenter's pointer over it, a busy indicator in the middle, the listen button at the top
// right (phones), and on a tablet the action bar with the info, participants and chat callouts. While
// nothing is shared the area says so.
CMeetingView {
    id: root
    title: ""
    group: group
    uic: uic
    imgCursor: imgCursor
    busyndicator: busyndicator
    listenButton: listenButton
    infoActionButton: infoActionButton
    contactsActionButton: contactsActionButton
    chatActionButton: chatActionButton
    actionBarHeight: actionBar.height

    states: [State { name: "portrait" }, State { name: "landscape" }]

    Background { x: 0; y: 0 }

    ActionBar {
        id: actionBar
        objectName: "actionBar"
        title: root.title
        width: root.width
        // the pointer's raise on a tablet is this bar's height
        height: root.actionBarVisible ? root.pointerRaise : 0
        visible: root.actionBarVisible
        z: 2
    }

    // the action bar's content: the three callout buttons, at its right end
    Row {
        objectName: "actionContent"
        spacing: 12
        visible: root.actionBarVisible
        anchors.right: actionBar.right
        anchors.rightMargin: 8
        anchors.verticalCenter: actionBar.verticalCenter
        z: 3

        CustomCalloutButton {
            id: infoActionButton
            objectName: "infoActionButton"
            accessibleLabel: qsTr("Meeting information")
            buttonSkin: "InfoButton"
            // the pop-over takes its content's size
            callout.width: callout.contentWidth
            callout.height: callout.contentHeight
            calloutContent: Component {
                CalloutViewHost {
                    objectName: "infoCallout"
                    screenName: "InfoView"
                    shown: infoActionButton.callout.visible
                }
            }
        }
        CustomCalloutButton {
            id: contactsActionButton
            objectName: "contactsActionButton"
            accessibleLabel: qsTr("Participants")
            buttonSkin: "ContactsButton"
            // the pop-over takes its content's size
            callout.width: callout.contentWidth
            callout.height: callout.contentHeight
            opacity: enabled ? 1 : 0.4
            calloutContent: Component {
                CalloutViewHost {
                    objectName: "participantsCallout"
                    screenName: "ParticipantView"
                    shown: contactsActionButton.callout.visible
                }
            }
        }
        CustomCalloutButton {
            id: chatActionButton
            objectName: "chatActionButton"
            accessibleLabel: qsTr("Chat")
            buttonSkin: "ChatButton"
            badgeText: root.chatBadgeText
            // the pop-over takes its content's size
            callout.width: callout.contentWidth
            callout.height: callout.contentHeight
            opacity: enabled ? 1 : 0.4
            calloutContent: Component {
                CalloutViewHost {
                    objectName: "chatCallout"
                    screenName: "ChatView"
                    shown: chatActionButton.callout.visible
                }
            }
        }
    }

    // The content area: the zoom container's "screen". Its parent's coordinates are the screen's own.
    Item {
        id: stage
        objectName: "stage"
        y: actionBar.height
        width: root.width
        height: root.height - y
        clip: true

        Column {
            objectName: "idleMessage"
            visible: !group.visible
            anchors.centerIn: parent
            width: parent.width - 2 * Device.dp(60)
            spacing: Device.dp(20)
            Text {
                width: parent.width
                text: qsTr("Waiting for the presenter")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font: TextStyles.font(Device.isiPad ? "helveticaFontWhite30BoldIpad" : "titleText")
                color: "white"
            }
            Text {
                width: parent.width
                text: qsTr("The shared screen shows here as soon as the presenter starts sharing.")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font: TextStyles.font(Device.isiPad ? "bodyTextIpad" : "bodyText")
                color: "#d8e2ec"
            }
        }

        GestureContainer {
            id: group
            objectName: "group"
            visible: false
            Accessible.role: Accessible.Graphic
            Accessible.name: root.sharedScreenDescription

            Item {
                id: uic
                objectName: "uic"
                width: group.width
                height: group.height
            }
            // the shared screen's default size, fitted, until the server tells its own
            Component.onCompleted: resizeVideoToFitInDevice()
        }

        Image {
            id: imgCursor
            objectName: "imgCursor"
            x: root.pointerPosition.x
            y: root.pointerPosition.y
            visible: false
            source: Device.multiDensity("qrc:/assets/mobile/meeting/pointer.png")
            z: 1
        }

        FollowPointerToggle {
            container: group
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: Device.dp(20)
            z: 1
        }

        BusyIndicator {
            id: busyndicator
            objectName: "busyndicator"
            visible: false
            running: visible
            width: Device.isiPad ? 40 : Device.dp(80)
            height: width
            anchors.centerIn: parent
            palette.dark: "white"
            z: 1
        }

        T.Button {
            id: listenButton
            objectName: "listenButton"
            // the content area's top right corner, in every orientation
            x: stage.width - width - root.listenButtonMargin
            y: root.listenButtonMargin
            text: root.listenLabel
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: text
            implicitWidth: skin.implicitWidth
            implicitHeight: skin.implicitHeight
            z: 1
            background: AudioButtonSkin {
                id: skin
                control: listenButton
            }
            contentItem: Item {}
        }
    }
}
