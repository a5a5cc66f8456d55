import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// A search input: a magnifier in front and a clear button once something is typed.
DTLineEditNormal {
    id: field

    signal cleared()

    function clearText() {
        clear()
        cleared()
    }

    leftPadding: 32
    rightPadding: clearButton.visible ? 30 : 12

    // The magnifier: a ring and a handle.
    Item {
        width: 14
        height: 14
        anchors { left: parent.left; leftMargin: 11; verticalCenter: parent.verticalCenter }
        Rectangle {
            width: 10; height: 10; radius: 5
            color: "transparent"
            border.width: 1.5
            border.color: field.activeFocus ? Theme.accent : Theme.textMuted
        }
        Rectangle {
            x: 8; y: 10
            width: 5; height: 1.5
            rotation: 45
            antialiasing: true
            color: field.activeFocus ? Theme.accent : Theme.textMuted
        }
    }

    Rectangle {
        id: clearButton
        objectName: "clearButton"
        visible: field.text.length > 0 && field.enabled
        width: 20; height: 20; radius: 10
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        color: clearMouse.containsMouse ? Theme.hover : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: Lang.t("common", "clear_field").arg(field.Accessible.name)
        Accessible.onPressAction: field.clearText()

        Repeater {
            model: [45, -45]
            Rectangle {
                anchors.centerIn: parent
                width: 9; height: 1.5
                rotation: modelData
                antialiasing: true
                color: Theme.textMuted
            }
        }
        MouseArea {
            id: clearMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: field.clearText()
        }
    }
}
