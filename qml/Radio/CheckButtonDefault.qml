import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The client's check box: a rounded square that fills with the accent and shows a tick when checked.
// The text is also its accessible name.
CheckBox {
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
        radius: 4
        color: !control.enabled ? Theme.hover : control.checked ? (control.down ? Theme.accentDark : Theme.accent)
                                                                : Theme.card
        border.width: control.checked && control.enabled ? 0 : 1
        border.color: control.visualFocus || control.hovered ? Theme.accent : "#B5BCCA"

        // The tick: a short and a long stroke.
        Item {
            anchors.fill: parent
            visible: control.checked
            Rectangle {
                x: 3.5; y: 9
                width: 5.5; height: 2
                radius: 1
                rotation: 45
                antialiasing: true
                color: "white"
            }
            Rectangle {
                x: 6; y: 7.5
                width: 9.5; height: 2
                radius: 1
                rotation: -50
                antialiasing: true
                color: "white"
            }
        }
        // Focus ring, so the keyboard user sees where they are.
        Rectangle {
            anchors { fill: parent; margins: -3 }
            radius: 6
            visible: control.visualFocus
            color: "transparent"
            border.width: 1
            border.color: Theme.accent
        }
    }

    contentItem: Text {
        leftPadding: control.text.length > 0 ? control.indicator.width + control.spacing : control.indicator.width
        text: control.text
        font: control.font
        color: control.enabled ? Theme.text : Theme.textMuted
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
