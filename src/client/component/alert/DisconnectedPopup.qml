import QtQuick
import QtQuick.Controls.Basic
import Parlivo

// The disconnection notice: grey over the whole screen, the icon above the middle (higher in
// landscape), the text with its shadow below it and a busy indicator below the text.
CDisconnectedPopup {
    id: root
    readonly property real margin: Device.dp(40)
    readonly property real screenHeight: root.height
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    states: [
        State { name: "portrait"; PropertyChanges { target: icon; y: root.screenHeight * 0.30 - icon.height } },
        State { name: "landscape"; PropertyChanges { target: icon; y: root.screenHeight * 0.42 - icon.height } }
    ]

    Rectangle {
        anchors.fill: parent
        color: "#777777"
    }
    // the notice takes every tap while it covers the screen
    MouseArea {
        anchors.fill: parent
    }
    Image {
        id: icon
        objectName: "disconnectIcon"
        source: root.iconSource
        width: Device.dp(200)
        height: Device.dp(200)
        anchors.horizontalCenter: parent.horizontalCenter
    }
    Text {
        text: label.text
        textFormat: Text.PlainText
        font: TextStyles.font("arialFontWhite38BoldShadow")
        color: TextStyles.color("arialFontWhite38BoldShadow")
        width: label.width
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        x: label.x + 2
        y: label.y + 2
    }
    Text {
        id: label
        objectName: "disconnectLabel"
        text: root.message
        textFormat: Text.PlainText
        font: TextStyles.font("arialFontWhite38Bold")
        color: TextStyles.color("arialFontWhite38Bold")
        width: root.width - 2 * root.margin
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        x: root.margin
        anchors.top: icon.bottom
        anchors.topMargin: root.margin / 2
    }
    BusyIndicator {
        width: 40
        height: 40
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: label.bottom
        anchors.topMargin: root.margin / 2
        running: root.isOpen
        palette.dark: "white"
    }
}
