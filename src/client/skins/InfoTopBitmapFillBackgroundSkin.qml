import QtQuick

// A container skin: a filled background shape, the content group and a second shape over them. The
// states "disabled" (initial) and "normal" change nothing.
Item {
    id: skin
    default property alias contentData: contentGroup.data
    readonly property alias contentGroup: contentGroup
    state: "disabled"
    states: [State { name: "disabled" }, State { name: "normal" }]

    Rectangle { anchors.fill: parent; color: "#1d3650" }
    Item { id: contentGroup; anchors.fill: parent }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: "#0d1b29"
    }
}
