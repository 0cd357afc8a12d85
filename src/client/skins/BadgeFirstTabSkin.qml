import QtQuick
import Parlivo

// The first tab of the tab bar; it behaves like the others.
BadgeLastTabSkin {
}
