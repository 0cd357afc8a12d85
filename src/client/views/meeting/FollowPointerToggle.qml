import QtQuick
import QtQuick.Templates as T
import Parlivo

// "Follow pointer": offered while the shared screen is zoomed in; on, the view keeps the presenter's
// pointer in sight until the user pans by hand.
T.Button {
    id: root
    property GestureContainer container
    objectName: "followPointerToggle"
    text: qsTr("Follow pointer")
    checkable: true
    checked: container ? container.followPointer : false
    visible: container ? container.visible && container.tappedState : false
    focusPolicy: Qt.NoFocus
    padding: Device.dp(14)
    implicitWidth: label.implicitWidth + 2 * padding
    implicitHeight: label.implicitHeight + 2 * padding
    onClicked: if (container) container.followPointer = !container.followPointer

    background: Rectangle {
        radius: height / 2
        color: root.checked ? "#2f7dd1" : "#aa1d2a3a"
        border.color: "white"
        border.width: 1
    }
    contentItem: Text {
        id: label
        text: root.text
        textFormat: Text.PlainText
        font: TextStyles.font(Device.isiPad ? "helveticaFontWhite24Ipad" : "helveticaFontWhite24")
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
