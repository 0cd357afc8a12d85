import QtQuick
import Parlivo

// The "Connection" panel over the whole screen: its figures, one a line, and a button that closes it.
CConnectionPanel {
    id: root
    objectName: "connectionPanel"
    readonly property real margin: Device.isiPad ? 16 : Device.dp(32)
    z: 950

    Rectangle {
        anchors.fill: parent
        color: "#10202e"
    }
    // the panel takes every tap while it is open
    MouseArea { anchors.fill: parent }

    Column {
        x: root.margin
        y: root.margin
        width: root.width - 2 * root.margin
        spacing: root.margin / 2
        Text {
            objectName: "connectionTitle"
            text: qsTr("Connection")
            textFormat: Text.PlainText
            font: TextStyles.font(Device.isiPad ? "helveticaFontWhite30BoldIpad" : "arialFontWhite38Bold")
            color: "white"
        }
        Repeater {
            model: root.lines
            Text {
                objectName: "connectionLine"
                width: parent.width
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: TextStyles.font(Device.isiPad ? "helveticaFontWhite24Ipad" : "helveticaFontWhite24")
                color: "#e8eef4"
            }
        }
        BaseButton {
            objectName: "connectionCloseButton"
            text: qsTr("Close")
            labelStyle: Device.isiPad ? "helveticaFontWhite30BoldIpad" : "helveticaFontWhite30Bold"
            buttonSkin: "InfoJoinButton"
            width: Math.min(parent.width, Device.isiPad ? 200 : Device.dp(271))
            onClicked: root.close()
        }
    }
}
