import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// One choice among a few (put the choices in a ButtonGroup): a ring that gets an accent dot when chosen.
// The text is also its accessible name.
RadioButton {
    id: control

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    spacing: 8
    padding: 2
    font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    Accessible.name: text

    indicator: Rectangle {
        x: control.leftPadding
        y: (control.height - height) / 2
        implicitWidth: 18
        implicitHeight: 18
        radius: 9
        color: control.enabled ? Theme.card : Theme.hover
        border.width: control.checked ? 2 : 1
        border.color: !control.enabled ? Theme.frame
                                       : control.checked || control.hovered || control.visualFocus ? Theme.accent
                                                                                                    : "#B5BCCA"
        Rectangle {
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            visible: control.checked
            color: control.enabled ? Theme.accent : Theme.textMuted
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: control.enabled ? Theme.text : Theme.textMuted
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
