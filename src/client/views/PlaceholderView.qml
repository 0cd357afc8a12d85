import QtQuick
import Parlivo

// Stands in for a screen that is not built yet and says what will be there.
BaseView {
    id: root
    property string screenName: ""
    property string description: ""

    states: [State { name: "portrait" }, State { name: "landscape" }]

    Background { x: 0; y: 0 }
    ActionBar {
        id: bar
        title: root.title
        width: root.width
        visible: root.actionBarVisible
    }
    Column {
        anchors.top: bar.bottom
        anchors.topMargin: Device.dp(60)
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.width - Device.dp(80)
        spacing: Device.dp(30)
        Text {
            objectName: "placeholderTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font: TextStyles.font(Device.isiPad ? "helveticaFontWhite30BoldIpad" : "titleText")
            color: "white"
        }
        Text {
            objectName: "placeholderDescription"
            width: parent.width
            text: root.description
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font: TextStyles.font(Device.isiPad ? "bodyTextIpad" : "bodyText")
            color: "#d8e2ec"
        }
    }
}
