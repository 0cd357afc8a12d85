import QtQuick
import Parlivo

// The chat screen's layout: the list of entries, oldest at the top, above the bar that holds the one
// message field. The bar follows the bottom of the screen (above the soft keyboard, which shrinks the
// content area).
CChatView {
    id: root
    objectName: "actionView"
    title: qsTr("Chat")
    actionBarVisible: false
    rootContainer: container
    chatList: chatList
    chatInput: chatInput
    chatInputBg: chatInputBg
    vGroup: vGroup

    readonly property bool tablet: Device.isiPad
    readonly property real gap: tablet ? 6 : Device.dp(12)

    states: [State { name: "portrait" }, State { name: "landscape" }]

    Item {
        id: container
        objectName: "rootContainer"
        // the screen, or on a tablet the callout the screen is shown in
        width: root.inCallout ? root.calloutSize.width : root.width
        height: root.inCallout ? root.calloutSize.height : root.height

        Background { x: 0; y: 0; visible: !root.tablet }
        Rectangle { anchors.fill: parent; color: "#16283b"; visible: root.tablet }

        Column {
            id: vGroup
            objectName: "vGroup"
            anchors.fill: parent

            ListView {
                id: chatList
                objectName: "chatList"
                model: root.chatMessages
                width: vGroup.width
                height: vGroup.height - chatInputBg.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                delegate: ChatListItemRenderer {
                    message: model.message
                    width: ListView.view.width
                }
            }

            Rectangle {
                id: chatInputBg
                objectName: "chatInputBg"
                width: vGroup.width
                height: inputSkin.implicitHeight + 2 * root.gap
                color: "#dfe5eb"
                border.color: "#8d99a6"
                border.width: 1

                ChatTextInputSkin {
                    id: inputSkin
                    x: root.gap
                    y: root.gap
                    width: parent.width - 2 * root.gap

                    CustomTextInput {
                        id: chatInput
                        objectName: "chatInput"
                        // the field shows no placeholder: it says what it is for only to a screen reader
                        Accessible.name: qsTr("Chat message")
                        anchors.fill: parent
                        EnterKey.type: root.returnKeyGo ? Qt.EnterKeyGo : Qt.EnterKeyDefault
                        onActiveFocusChanged: if (activeFocus && root.requestSoftKeyboardOnFocus) Qt.inputMethod.show()
                        // the desktop's stand-in for the keyboard's hide key: without the focus the keyboard
                        // counts as closed and the tab bar comes back
                        Keys.onEscapePressed: focus = false
                    }
                }
            }
        }
    }
}
