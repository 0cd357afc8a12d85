import QtQuick
import QtQuick.Templates as T
import Parlivo

// A tab-bar button for one screen stack. When its stack has a badgeText, the button's badgeText
// follows it; the badge shows that text and is visible exactly while it is not empty.
// A template tab button, so that its accessible role is a page tab also when a screen reader comes up
// after the tab bar was made (the control then sets its own role again); the tab bar, not `checked`,
// keeps which tab is selected.
T.TabButton {
    id: tabButton
    property Item navigator
    property bool selected: false
    property bool firstTab: false
    property string iconSource: navigator ? navigator.icon : ""
    property string badgeText: navigator && navigator.badgeText !== undefined && navigator.badgeText !== null ? navigator.badgeText : ""
    readonly property Item skin: skinLoader.item

    text: navigator ? navigator.label : ""
    enabled: navigator ? navigator.enabled : false
    focusPolicy: Qt.TabFocus
    checkable: false
    autoExclusive: false
    // "Chat, 2 new": the count after the label, in the order the language puts them
    Accessible.name: skin ? (skin.badgeDisplay.visible ? qsTr("%1, %2 new").arg(skin.labelDisplay.text).arg(skin.badgeDisplay.text) : skin.labelDisplay.text) : text
    Accessible.selectable: true
    Accessible.selected: selected

    background: Loader {
        id: skinLoader
        sourceComponent: tabButton.firstTab ? firstSkin : lastSkin
    }
    Component { id: firstSkin; BadgeFirstTabSkin { control: tabButton } }
    Component { id: lastSkin; BadgeLastTabSkin { control: tabButton } }

    function commitBadge() {
        if (!skin || !skin.badgeDisplay) return
        skin.badgeDisplay.text = badgeText
        skin.badgeDisplay.visible = badgeText !== ""
    }
    onBadgeTextChanged: commitBadge()
    Connections {
        target: skinLoader
        function onLoaded() { tabButton.commitBadge() }
    }
}
