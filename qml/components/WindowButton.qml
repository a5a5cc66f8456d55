import QtQuick 2.15

// A flat title-bar button drawing a minimise bar or a close cross.
Rectangle {
    id: button

    property bool isClose: false
    signal clicked()

    width: 46
    height: Theme.titleBarHeight
    color: area.containsMouse ? (isClose ? Theme.closeHover : Theme.hover) : "transparent"

    Rectangle {
        visible: !button.isClose
        anchors.centerIn: parent
        width: 12
        height: 1.5
        color: Theme.text
    }

    Repeater {
        model: button.isClose ? [45, -45] : []
        Rectangle {
            anchors.centerIn: parent
            width: 14
            height: 1.5
            rotation: modelData
            antialiasing: true
            color: area.containsMouse ? "white" : Theme.text
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
