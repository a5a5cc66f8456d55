import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// A chip of a small set of which exactly one is on (put them in a ButtonGroup, or leave them autoExclusive
// within one parent): the chosen chip is filled with the accent, the others are outlined.
// The text is also its accessible name.
Button {
    id: control

    checkable: true
    autoExclusive: true
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitHeight: 30
    implicitWidth: Math.max(64, label.implicitWidth + 28)
    font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
    Accessible.name: text
    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: checked

    contentItem: Text {
        id: label
        text: control.text
        font: control.font
        color: !control.enabled ? Theme.textMuted : control.checked ? "white" : Theme.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: height / 2
        color: control.checked ? (control.enabled ? Theme.accent : "#9DB4EE")
                               : control.down || control.hovered ? Theme.accentSoft : Theme.card
        border.width: control.checked ? 0 : 1
        border.color: control.visualFocus ? Theme.accent : Theme.frame
    }
}
