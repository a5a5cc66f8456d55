import QtQuick 2.15
import "../components"

// A small square icon button for a table row: two overlapping sheets, the usual "copy" picture.
// Give it an Accessible.name that says what is copied.
Rectangle {
    id: button

    signal clicked()

    width: 26
    height: 26
    radius: 6
    color: mouse.pressed ? Theme.accentSoft : mouse.containsMouse ? Theme.hover : "transparent"
    border.width: activeFocus ? 1 : 0
    border.color: Theme.accent
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.onPressAction: button.clicked()
    Keys.onSpacePressed: button.clicked()
    Keys.onReturnPressed: button.clicked()

    Rectangle {
        x: 7; y: 6
        width: 9; height: 11; radius: 2
        color: "transparent"
        border.width: 1.5
        border.color: mouse.containsMouse ? Theme.accent : Theme.textMuted
    }
    Rectangle {
        x: 10; y: 9
        width: 9; height: 11; radius: 2
        color: button.color.a > 0 ? button.color : Theme.card
        border.width: 1.5
        border.color: mouse.containsMouse ? Theme.accent : Theme.textMuted
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
