import QtQuick
import Parlivo

// A header bar over a participants list: a background picture stretched over the bar and the caption,
// left-aligned and vertically centred, no taller than the bar, drawn twice (a shadow copy 2 pixels below). The caption is taken
// from `label` once, when the bar is made; a later change of `label` is not shown.
Item {
    id: bar
    property string label

    Image {
        anchors.fill: parent
        source: Device.multiDensity("qrc:/assets/mobile/participant-bar.png")
        fillMode: Image.Stretch
    }
    Text {
        id: shadow
        objectName: "captionShadow"
        x: caption.x
        y: caption.y + 2
        height: caption.height
        verticalAlignment: Text.AlignVCenter
        fontSizeMode: Text.VerticalFit
        minimumPixelSize: 8
        textFormat: Text.PlainText
        font: TextStyles.font("arialFontWhite34ShadowBold")
        color: TextStyles.color("arialFontWhite34ShadowBold")
    }
    Text {
        id: caption
        objectName: "caption"
        x: Device.dp(20)
        // the caption's type shrinks to the bar where the bar is lower than the type (240 dpi)
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        fontSizeMode: Text.VerticalFit
        minimumPixelSize: 8
        textFormat: Text.PlainText
        font: TextStyles.font("arialFontWhite34Bold")
        color: TextStyles.color("arialFontWhite34Bold")
    }
    Component.onCompleted: {
        shadow.text = bar.label
        caption.text = bar.label
    }
}
