import QtQuick
import Parlivo

// The count badge of tab buttons and callout buttons: hidden when created; its owner sets the text
// and shows it while the text is not empty.
Item {
    id: badge
    property alias text: textDisplay.text
    readonly property alias textDisplay: textDisplay

    visible: false
    height: Math.max(16, Device.dp(23))
    width: Math.max(height, textDisplay.implicitWidth + height * 0.6)

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "#d0342c"
        border.color: "white"
        border.width: Math.max(1, height / 12)
    }
    Text {
        id: textDisplay
        anchors.centerIn: parent
        textFormat: Text.PlainText
        font.family: "Arial"
        font.bold: true
        font.pixelSize: badge.height * 0.7
        color: "white"
    }
}
