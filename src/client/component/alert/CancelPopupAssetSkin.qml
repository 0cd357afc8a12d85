import QtQuick
import Parlivo

// The phone confirmation's panel: its bitmap background behind the content. States "disabled"
// (initial) and "normal".
Item {
    id: skin
    default property alias contentData: contentGroup.data
    state: "disabled"
    states: [State { name: "disabled" }, State { name: "normal" }]

    BorderImage {
        objectName: "background"
        anchors.fill: parent
        source: Device.multiDensity("qrc:/assets/mobile/cancel-popup-panel.png")
        border { left: 20; right: 20; top: 20; bottom: 20 }
    }
    Item { id: contentGroup; anchors.fill: parent }
}
