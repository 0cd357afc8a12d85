import QtQuick
import Parlivo

// The login screen's layout: the logo, the two fields over their art, the validation message, the
// join button, and below them the sign-up button and the privacy link (hidden while the keyboard is
// up). In portrait the groups stack vertically; in landscape the logo stands beside the fields and the
// bottom buttons lie side by side.
CLoginView {
    id: root
    actionBarVisible: false
    tabBarVisible: false
    nameField: nameInput
    meetingId: meetingIdInput
    loginFieldsImage: fieldsImage

    readonly property bool landscape: state === "landscape"
    readonly property real gap: tablet ? 16 : Device.dp(30)

    states: [
        State { name: "portrait"; PropertyChanges { target: contentContainer; columns: 1 }
                                  PropertyChanges { target: bottomButtonGroup; columns: 1 } },
        State { name: "landscape"; PropertyChanges { target: contentContainer; columns: 2 }
                                   PropertyChanges { target: bottomButtonGroup; columns: 2 } }
    ]

    Background { x: 0; y: 0 }

    Column {
        id: verticalLayoutTopGroup
        anchors.horizontalCenter: parent.horizontalCenter
        // phones from the top, tablets in the middle of the screen
        y: root.tablet ? Math.max(0, (root.height - height) / 2) : (root.landscape ? root.height * 0.08 : root.height * 0.09)
        spacing: root.gap

        Grid {
            id: contentContainer
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 1
            spacing: root.gap * 1.5
            horizontalItemAlignment: Grid.AlignHCenter
            verticalItemAlignment: Grid.AlignVCenter

            Image {
                id: imageLogo
                objectName: "imageLogo"
                source: root.logoSource
                width: root.tablet ? 360 : Device.dp(480)
                height: root.tablet ? 100 : Device.dp(140)
            }
            Column {
                id: rightGroup
                spacing: root.gap

                Item {
                    id: inputFields
                    width: fieldsImage.width
                    height: fieldsImage.height
                    Image {
                        id: fieldsImage
                        objectName: "loginFieldsImage"
                        source: root.fieldsSource
                        width: root.tablet ? 400 : Device.dp(560)
                        height: root.tablet ? 120 : Device.dp(180)
                    }
                    CustomTextInput {
                        id: nameInput
                        objectName: "nameField"
                        defaultText: qsTr("Your Name")
                        x: (fieldsImage.width - width) / 2
                        width: root.fieldWidth
                        height: fieldsImage.height / 2
                        KeyNavigation.tab: meetingIdInput
                        onAccepted: root.nameEntered()
                        onActiveFocusChanged: if (activeFocus) root.fieldFocused()
                    }
                    CustomTextInput {
                        id: meetingIdInput
                        objectName: "meetingId"
                        defaultText: qsTr("Meeting ID")
                        x: (fieldsImage.width - width) / 2
                        y: fieldsImage.height / 2
                        width: root.fieldWidth
                        height: fieldsImage.height / 2
                        onAccepted: root.meetingIdEntered()
                        onActiveFocusChanged: if (activeFocus) root.fieldFocused()
                    }
                }
                Text {
                    id: inputErrorField
                    objectName: "inputErrorField"
                    text: root.inputErrorText
                    textFormat: Text.PlainText
                    width: inputFields.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    font: TextStyles.font(root.tablet ? "bodyTextIpad" : "inputError")
                    color: TextStyles.color("inputError")
                    visible: text !== ""
                }
                ButtonWithSpinner {
                    id: joinButton
                    objectName: "joinButton"
                    text: qsTr("Join Meeting")
                    labelStyle: root.tablet ? "buttonLabelIpad" : "buttonLabel"
                    buttonSkin: root.joinButtonSkin
                    width: root.buttonWidth
                    showSpinner: root.showSpinner
                    anchors.horizontalCenter: parent.horizontalCenter
                    onClicked: root.join()
                }
            }
        }

        Grid {
            id: bottomButtonGroup
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 1
            spacing: root.gap
            horizontalItemAlignment: Grid.AlignHCenter
            verticalItemAlignment: Grid.AlignVCenter

            BaseButton {
                id: signupButton
                objectName: "signupButton"
                text: qsTr("Sign Up")
                labelStyle: root.tablet ? "buttonLabelIpad" : "buttonLabel"
                buttonSkin: root.signupButtonSkin
                width: root.buttonWidth
                visible: root.extrasVisible
                onClicked: root.signup()
            }
            LinkButton {
                id: policyLink
                objectName: "policyLink"
                text: qsTr("Privacy Policy")
                visible: root.extrasVisible
                onClicked: root.openPrivacyPolicy()
            }
        }
    }
}
