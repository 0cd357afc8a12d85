import QtQuick
import Parlivo

// The warning panel of the login screen: an arrow pointing at the fields, and the panel with the
// heading and the body text, sized by CWarningPopup.
CWarningPopup {
    id: root
    readonly property bool fixedInset: root.textInsetLeft >= 0

    height: arrow.height + container.height
    states: [
        State { name: "portrait"; PropertyChanges { target: textGroup; spacing: Device.dp(10) } },
        State { name: "landscape"; PropertyChanges { target: textGroup; spacing: Device.dp(16) } }
    ]

    Image {
        id: arrow
        objectName: "arrow"
        source: root.arrowSource
        x: Math.min(container.width / 2, Device.dp(90))
        width: Device.dp(40)
        height: Device.dp(28)
    }
    WarningPanelContainer {
        id: container
        objectName: "container"
        y: arrow.height - 1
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
}
