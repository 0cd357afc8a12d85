import QtQuick
import Parlivo

// The notice after a rejoin: a dark band near the top of the screen; a tap dismisses it.
CBackNotice {
    id: root
    objectName: "backNotice"
    readonly property real margin: Device.dp(20)
    width: parent ? parent.width - 2 * margin : 0
    height: label.implicitHeight + 2 * margin
    x: margin
    y: margin
    z: 900

    Rectangle {
        anchors.fill: parent
        radius: root.margin / 2
        color: "#dd1d2a3a"
    }
    Text {
        id: label
        objectName: "backNoticeLabel"
        text: root.text
        textFormat: Text.PlainText
        font: TextStyles.font("helveticaFontWhite30Bold")
        color: TextStyles.color("helveticaFontWhite30Bold")
        width: root.width - 2 * root.margin
        x: root.margin
        anchors.verticalCenter: parent.verticalCenter
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }
    MouseArea {
        objectName: "backNoticeArea"
        anchors.fill: parent
        onClicked: root.dismiss()
    }
}
