import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// A plain one-line input in the client's look. Give it an Accessible.name: the placeholder is only a hint.
TextField {
    id: field

    implicitHeight: Theme.controlHeight
    implicitWidth: 160
    leftPadding: 12
    rightPadding: 12
    selectByMouse: true
    font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    color: Theme.text
    placeholderTextColor: "#A0A7B6"
    selectionColor: Theme.accent
    Accessible.role: Accessible.EditableText
    Accessible.description: placeholderText

    background: Rectangle {
        radius: Theme.controlRadius
        color: field.enabled ? Theme.card : "#F4F5F8"
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.accent : Theme.frame
    }
}
