import QtQuick
import Parlivo

// The warning panel's skin: the panel bitmap behind the content group. It follows the orientation
// with the states "portrait" and "landscape" from its creation until it is removed.
Item {
    id: skin
    default property alias contentData: contentGroup.data
    readonly property alias contentGroup: contentGroup
    state: "disabled"
    states: [State { name: "disabled" }, State { name: "normal" }, State { name: "portrait" }, State { name: "landscape" }]

    BorderImage {
        objectName: "background"
        anchors.fill: parent
        source: "qrc:/assets/mobile/login-error-panel.png"
        border { left: 16; right: 16; top: 16; bottom: 16 }
    }
    Item { id: contentGroup; anchors.fill: parent }

    Connections {
        target: Device
        enabled: skin.visible
        function onOrientationChanged() { skin.state = Device.orientationState }
    }
    Component.onCompleted: state = Device.orientationState
}
