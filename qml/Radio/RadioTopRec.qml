import QtQuick 2.15
import "../components"

// A tab of the row at the top of a page: its title, an optional count beside it, and an underline while
// it is the current one.
Rectangle {
    id: tab

    property string text
    property string badge
    property bool checked: false

    signal clicked()

    width: row.implicitWidth + 28
    height: 40
    color: "transparent"
    activeFocusOnTab: true

    Accessible.role: Accessible.PageTab
    Accessible.name: badge.length > 0 ? text + " (" + badge + ")" : text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: tab.clicked()
    Keys.onSpacePressed: tab.clicked()
    Keys.onReturnPressed: tab.clicked()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Text {
            text: tab.text
            color: tab.checked ? Theme.text : Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: 15; bold: tab.checked }
            anchors.verticalCenter: parent.verticalCenter
        }
        Rectangle {
            visible: tab.badge.length > 0
            width: Math.max(20, badgeText.implicitWidth + 12)
            height: 20
            radius: 10
            color: tab.checked ? Theme.accent : Theme.hover
            anchors.verticalCenter: parent.verticalCenter
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: tab.badge
                color: tab.checked ? "white" : Theme.textMuted
                font { family: Theme.fontFamily; pixelSize: 11; bold: true }
            }
        }
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 3
        radius: 1.5
        color: tab.checked ? Theme.accent : tab.activeFocus ? Theme.frame : "transparent"
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tab.clicked()
    }
}
