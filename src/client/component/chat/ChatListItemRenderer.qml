import QtQuick
import Parlivo

// A chat row: the bubble spans the row less a margin, the text lies inside it with a margin of its
// own, and the row grows with the text. No background of its own.
CChatListItemRenderer {
    id: row
    readonly property real margin: Device.isiPad ? 6 : Device.dp(12)
    readonly property real textMargin: Device.isiPad ? 8 : Device.dp(16)
    // "@2x" pictures count at half their pixel size, so the corners are 8 at both densities
    readonly property real corner: 8

    implicitHeight: bubble.height + margin
    Accessible.role: Accessible.ListItem
    Accessible.name: label.text

    BorderImage {
        id: bubble
        objectName: "bubble"
        x: row.margin
        y: row.margin / 2
        width: row.width - 2 * row.margin
        height: label.implicitHeight + 2 * row.textMargin
        source: row.bubbleSource
        border { left: row.corner; right: row.corner; top: row.corner; bottom: row.corner }
    }
    Text {
        id: label
        objectName: "messageText"
        x: bubble.x + row.textMargin
        y: bubble.y + row.textMargin
        width: bubble.width - 2 * row.textMargin
        text: row.messageText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: row.textFont
        color: row.textColor
    }
}
