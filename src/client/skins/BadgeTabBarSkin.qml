import QtQuick
import Parlivo

// The tab bar: a BadgeTabButton per screen stack on a dark bar; the first tab drawn by
// BadgeFirstTabSkin, the others by BadgeLastTabSkin. A tap on an enabled tab selects it.
Item {
    id: bar
    property Item navigator
    implicitHeight: Device.isiPad ? 56 : Device.dp(98)
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#2a2a2a" }
            GradientStop { position: 1.0; color: "#101010" }
        }
    }
    Row {
        anchors.fill: parent
        Repeater {
            model: bar.navigator ? bar.navigator.length : 0
            BadgeTabButton {
                objectName: "tabButton" + index
                width: bar.width / Math.max(1, bar.navigator.length)
                height: bar.height
                navigator: bar.navigator.navigatorAt(index)
                firstTab: index === 0
                selected: bar.navigator.selectedIndex === index
                onClicked: bar.navigator.selectedIndex = index
            }
        }
    }
}
