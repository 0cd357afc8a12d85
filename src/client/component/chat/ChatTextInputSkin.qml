import QtQuick
import Parlivo

// The skin of the chat's message field: the field picture stretched to the width, 60 units high, with
// the text area inset 20 units from the left and 10 from the top. The field is its content.
Item {
    id: skin
    default property alias content: textArea.data
    readonly property real textInsetLeft: Device.dp(20)
    readonly property real textInsetTop: Device.dp(10)
    // "@2x" pictures count at half their pixel size, so the corners are 8 at both densities
    readonly property real corner: 8

    implicitHeight: Device.dp(60)

    BorderImage {
        anchors.left: parent.left
        anchors.right: parent.right
        height: Device.dp(60)
        source: Device.multiDensity("qrc:/assets/mobile/chat/chat-input.png")
        border { left: skin.corner; right: skin.corner; top: skin.corner; bottom: skin.corner }
    }
    Item {
        id: textArea
        x: skin.textInsetLeft
        y: skin.textInsetTop
        width: skin.width - 2 * skin.textInsetLeft
        height: Device.dp(60) - 2 * skin.textInsetTop
    }
}
