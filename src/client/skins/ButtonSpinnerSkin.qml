import QtQuick
import QtQuick.Controls.Basic
import Parlivo

// BaseButtonSkin with a busy indicator of 40 x 40 units, vertically centred, ending 20 units before
// the button's right edge, visible exactly while the button's showSpinner is true.
BaseButtonSkin {
    id: skin
    readonly property alias busyIndicator: spinner

    BusyIndicator {
        id: spinner
        objectName: "busyIndicator"
        width: Device.dp(40)
        height: Device.dp(40)
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: Device.dp(20)
        visible: skin.control ? skin.control.showSpinner : false
        running: visible
        palette.dark: "white"
    }
}
