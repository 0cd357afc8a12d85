import QtQuick
import QtQuick.Templates as T
import Parlivo

// The info screen's layout: the host box (photo, name, title), the meeting's name, topic and ID, the
// audio box with the listening switch, and the two buttons. Portrait stacks everything; a phone in
// landscape puts the host box and the meeting details side by side. It scrolls when it is taller than
// the screen (a phone in landscape, a tablet's callout).
CInfoView {
    id: root
    objectName: "actionView"
    title: "InfoView"
    actionBarVisible: false
    tabBarVisible: true
    rootContainer: container
    profileImageLarge: profileImageLarge

    readonly property bool tablet: Device.isiPad
    readonly property bool landscape: state === "landscape" && !tablet
    readonly property real gap: tablet ? 8 : Device.dp(24)
    readonly property string bodyStyle: tablet ? "bodyTextIpad" : "bodyText"
    readonly property string headStyle: tablet ? "helveticaFontWhite30BoldIpad" : "arialFontWhite38Bold"
    readonly property string buttonStyle: tablet ? "helveticaFontWhite30BoldIpad" : "helveticaFontWhite30Bold"

    states: [State { name: "portrait" }, State { name: "landscape" }]

    Item {
        id: container
        objectName: "rootContainer"
        // the screen, or on a tablet the callout the screen is shown in
        width: root.inCallout ? root.calloutSize.width : root.width
        height: root.inCallout ? root.calloutSize.height : root.height

        Background { x: 0; y: 0; visible: !root.tablet }
        Rectangle { anchors.fill: parent; color: "#16283b"; visible: root.tablet }

        Flickable {
            anchors.fill: parent
            contentWidth: width
            contentHeight: content.height + 2 * root.gap
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: content
                x: root.gap
                y: root.gap
                width: parent.width - 2 * root.gap
                spacing: root.gap

                Grid {
                    columns: root.landscape ? 2 : 1
                    columnSpacing: root.gap * 2
                    rowSpacing: root.gap

                    InfoTopBitmapFillBackgroundSkin {
                        id: hostBox
                        objectName: "hostBox"
                        state: "normal"
                        width: root.landscape ? profileImageLarge.width + root.nameFieldWidth + 3 * root.gap : content.width
                        height: Math.max(profileImageLarge.height, hostTexts.height) + 2 * root.gap

                        ProfileImageLarge {
                            id: profileImageLarge
                            objectName: "profileImageLarge"
                            x: root.gap
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Column {
                            id: hostTexts
                            anchors.left: profileImageLarge.right
                            anchors.leftMargin: root.gap
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: Device.dp(8)
                            Text {
                                id: nameField
                                objectName: "nameField"
                                width: root.nameFieldWidth
                                text: root.hostNameText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: TextStyles.font(root.headStyle)
                                color: TextStyles.color(root.headStyle)
                            }
                            Text {
                                id: meetingHostTitle
                                objectName: "meetingHostTitle"
                                width: root.nameFieldWidth
                                text: root.hostTitleText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: TextStyles.font(root.bodyStyle)
                                color: "#cfe0f2"
                            }
                        }
                    }

                    Column {
                        id: meetingBox
                        width: root.landscape ? content.width - hostBox.width - 2 * root.gap : content.width
                        spacing: Device.dp(10)
                        Text {
                            id: meetingName
                            objectName: "meetingName"
                            width: parent.width
                            text: root.meetingNameText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: TextStyles.font(root.headStyle)
                            color: TextStyles.color(root.headStyle)
                        }
                        Text {
                            id: meetingInfo
                            objectName: "meetingInfo"
                            width: parent.width
                            text: root.meetingTopicText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 6
                            elide: Text.ElideRight
                            font: TextStyles.font(root.bodyStyle)
                            color: TextStyles.color(root.bodyStyle)
                        }
                        Row {
                            spacing: Device.dp(12)
                            Text {
                                objectName: "meetingNumberCaption"
                                text: qsTr("Meeting ID:")
                                textFormat: Text.PlainText
                                font: TextStyles.font(root.bodyStyle)
                                color: "#cfe0f2"
                            }
                            Text {
                                id: meetingNumber
                                objectName: "meetingNumber"
                                text: root.meetingIdText
                                textFormat: Text.PlainText
                                font: TextStyles.font(root.bodyStyle)
                                color: TextStyles.color(root.bodyStyle)
                            }
                        }
                    }
                }

                InfoAudioSelectorBitmapFillBackgroundSkin {
                    id: audioContainer
                    objectName: "audioContainer"
                    state: "normal"
                    width: content.width
                    height: Math.max(toggleSwitch.implicitHeight, audioCaption.implicitHeight) + 2 * root.gap

                    Text {
                        id: audioCaption
                        objectName: "audioCaption"
                        x: root.gap
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - toggleSwitch.width - 3 * root.gap
                        text: qsTr("Listen to the conference audio")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: TextStyles.font(root.bodyStyle)
                        color: TextStyles.color(root.bodyStyle)
                    }
                    T.Switch {
                        id: toggleSwitch
                        objectName: "toggleSwitch"
                        anchors.right: parent.right
                        anchors.rightMargin: root.gap
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: indicator.implicitWidth
                        implicitHeight: indicator.implicitHeight
                        enabled: root.switchEnabled
                        opacity: enabled ? 1 : 0.4
                        indicator: CustomToggleSwitchSkin { control: toggleSwitch }
                        focusPolicy: Qt.TabFocus
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: audioCaption.text
                        Accessible.checkable: true
                        Accessible.checked: checked
                        onToggled: root.switchToggled(checked)
                        // the behaviour's state wins over the switch's own after every change
                        Binding on checked { value: root.switchChecked }
                    }
                }

                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: root.gap
                    BaseButton {
                        id: infoJoinButton
                        objectName: "InfoJoinButton"
                        text: qsTr("Go to meeting")
                        labelStyle: root.buttonStyle
                        buttonSkin: "InfoJoinButton"
                        // as designed, or wider where the label needs it (the tablet's larger type)
                        width: Math.max(root.buttonWidth, skin.label.implicitWidth + 2 * (root.tablet ? 8 : Device.dp(8)))
                        visible: root.joinButtonVisible
                        onClicked: root.joinPressed()
                    }
                    BaseButton {
                        id: leaveMeetingButton
                        objectName: "leaveMeetingButton"
                        text: qsTr("Leave meeting")
                        labelStyle: root.buttonStyle
                        buttonSkin: "InfoLeaveButton"
                        // as designed, or wider where the label needs it (the tablet's larger type)
                        width: Math.max(root.buttonWidth, skin.label.implicitWidth + 2 * (root.tablet ? 8 : Device.dp(8)))
                        onClicked: root.leavePressed()
                    }
                    LinkButton {
                        objectName: "connectionButton"
                        text: qsTr("Connection")
                        anchors.horizontalCenter: parent.horizontalCenter
                        onClicked: root.connectionPressed()
                    }
                }
            }
        }
    }
}
