import QtQuick
import Parlivo

// A text field whose placeholder is real text (see CCustomTextInput for the rules).
TextInput {
    id: root
    property string defaultText: ""
    property string styleName: "fieldText"
    property string defaultTextStyleName: "fieldPlaceholder"
    property bool displayAsPassword: false
    readonly property bool showingPlaceholder: behaviour.showingPlaceholder
    readonly property alias behaviour: behaviour

    // the behaviour's text, and every change of the field's own (typing) back to it: a one-way binding
    // would go stale once the user types, and setting the old value again would then change nothing.
    // Code sets the field's text through behaviour.text only.
    text: behaviour.text
    onTextChanged: behaviour.text = text
    font: TextStyles.font(behaviour.currentStyleName)
    color: TextStyles.color(behaviour.currentStyleName)
    echoMode: behaviour.masked ? TextInput.Password : TextInput.Normal
    verticalAlignment: TextInput.AlignVCenter
    clip: true
    selectByMouse: true
    activeFocusOnTab: true
    // the placeholder is what the field asks for, also while the field holds the user's own text
    Accessible.role: Accessible.EditableText
    Accessible.name: defaultText

    CCustomTextInput {
        id: behaviour
        defaultText: root.defaultText
        styleName: root.styleName
        defaultTextStyleName: root.defaultTextStyleName
        displayAsPassword: root.displayAsPassword
    }

    onActiveFocusChanged: activeFocus ? behaviour.focusIn() : behaviour.focusOut()
    Component.onCompleted: behaviour.creationComplete()
}
