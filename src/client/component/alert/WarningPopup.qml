import QtQuick
import Parlivo

// The warning panel of the login screen: the panel with the heading and the body text, sized by
// CWarningPopup, and an arrow on one of its sides pointing at the fields.
CWarningPopup {
    id: root
    readonly property bool fixedInset: root.textInsetLeft >= 0
    readonly property bool arrowRight: root.arrowSide === "right"

    width: arrowRight ? container.width + root.arrowHeight : container.width
    height: arrowRight ? container.height : container.height + root.arrowHeight
    states: [
        State { name: "portrait"; PropertyChanges { target: textGroup; spacing: Device.dp(10) } },
        State { name: "landscape"; PropertyChanges { target: textGroup; spacing: Device.dp(16) } }
    ]

    WarningPanelContainer {
        id: container
        objectName: "container"
        y: root.arrowSide === "top" ? root.arrowHeight - 1 : 0
        width: root.panelWidth
        height: root.panelHeight
        state: root.currentState

        MouseArea { anchors.fill: parent }
        Column {
            id: textGroup
            objectName: "textGroup"
            x: root.fixedInset ? root.textInsetLeft : (container.width - Math.max(labelHeader.width, labelSubject.width)) / 2
            y: root.fixedInset ? root.textInsetTop : (container.height - height) / 2
            Text {
                id: labelHeader
                objectName: "labelHeader"
                text: root.headerText
                textFormat: Text.PlainText
                width: root.headerWidth
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
                font: TextStyles.font(root.headerStyle)
                color: TextStyles.color(root.headerStyle)
            }
            Text {
                id: labelSubject
                objectName: "labelSubject"
                text: root.bodyText
                textFormat: Text.PlainText
                width: root.bodyWidth
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
                font: TextStyles.font(root.bodyStyle)
                color: TextStyles.color(root.bodyStyle)
            }
        }
    }
    // drawn pointing up; turned to point down or right
    Image {
        id: arrow
        objectName: "arrow"
        source: root.arrowSource
        width: root.arrowWidth
        height: root.arrowHeight
        rotation: root.arrowSide === "bottom" ? 180 : root.arrowRight ? 90 : 0
        x: root.arrowRight ? container.width + (root.arrowHeight - width) / 2 - 1 : (container.width - width) / 2
        y: root.arrowSide === "bottom" ? container.height - 1 : root.arrowRight ? (container.height - height) / 2 : 0
    }
}
