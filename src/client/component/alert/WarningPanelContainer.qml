import QtQuick
import Parlivo

// The warning's panel: 400 x 300 unless sized, drawn by WarningBitmapFillBackgroundSkin; states
// "portrait" (initial) and "landscape".
Item {
    id: container
    default property alias contentData: skin.contentData
    implicitWidth: 400
    implicitHeight: 300
    state: "portrait"
    states: [State { name: "portrait" }, State { name: "landscape" }]

    WarningBitmapFillBackgroundSkin {
        id: skin
        anchors.fill: parent
    }
}
