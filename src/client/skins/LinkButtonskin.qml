import QtQuick
import Parlivo

// A text link: its label takes the style of the state ("up", "over", "down", "disabled"); the
// underline is hidden in "up", spans the label in "over" and "down", and is hidden when disabled.
Item {
    id: skin
    property Item control
    readonly property alias labelDisplay: labelDisplay
    readonly property alias underlineOver: underline
    readonly property string styleName: state + "Style"

    implicitWidth: labelDisplay.implicitWidth
    implicitHeight: labelDisplay.implicitHeight + 3
    state: !control || !control.enabled ? "disabled" : control.pressed ? "down" : control.hovered ? "over" : "up"

    states: [
        State { name: "up"; PropertyChanges { target: underline; width: 0 } },
        State { name: "over"; PropertyChanges { target: underline; width: labelDisplay.width } },
        State { name: "down"; PropertyChanges { target: underline; width: labelDisplay.width } },
        State { name: "disabled"; PropertyChanges { target: underline; width: 0 } }
    ]
    transitions: Transition {
        NumberAnimation { target: underline; property: "width"; duration: 120 }
    }

    Text {
        id: labelDisplay
        text: skin.control ? skin.control.text : ""
        textFormat: Text.PlainText
        font: TextStyles.font(skin.styleName)
        color: TextStyles.color(skin.styleName)
    }
    Rectangle {
        id: underline
        objectName: "underlineOver"
        anchors.top: labelDisplay.bottom
        height: 1
        color: labelDisplay.color
    }
}
