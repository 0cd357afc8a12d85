import QtQuick
import Parlivo

// A container skin: a background picture (two density variants) and the content group. The states
// "disabled" (initial) and "normal" change nothing.
Item {
    id: skin
    default property alias contentData: contentGroup.data
    readonly property alias contentGroup: contentGroup
    state: "disabled"
    states: [State { name: "disabled" }, State { name: "normal" }]

    BorderImage {
        anchors.fill: parent
        source: Device.multiDensity("qrc:/assets/mobile/info-audio-selector-bg.png")
        border { left: 10; right: 10; top: 10; bottom: 10 }
    }
    Item { id: contentGroup; anchors.fill: parent }
}
