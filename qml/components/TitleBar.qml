import QtQuick 2.15
import QtQuick.Window 2.15
import Qt.Controller 1.0

// The window's own title bar: product name and version, drag to move, minimise and close.
Rectangle {
    id: bar

    property var window
    signal minimizeClicked()
    signal closeClicked()

    height: Theme.titleBarHeight
    color: Theme.titleBar

    MouseArea {
        id: dragArea
        anchors.fill: parent
        property point pressedAt
        onPressed: pressedAt = Qt.point(mouse.x, mouse.y)
        onPositionChanged: {
            if (pressed && bar.window) {
                bar.window.x += mouse.x - pressedAt.x
                bar.window.y += mouse.y - pressedAt.y
            }
        }
        onDoubleClicked: {
            if (bar.window)
                bar.window.visibility = bar.window.visibility === Window.Maximized ? Window.Windowed
                                                                                    : Window.Maximized
        }
    }

    Row {
        anchors { left: parent.left; leftMargin: 18; verticalCenter: parent.verticalCenter }
        spacing: 10

        Image {
            source: "qrc:/image/logoMini.png"
            width: 26
            height: 26
            sourceSize: Qt.size(52, 52)
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: "Kavoli Proxy"
            font { family: Theme.fontFamily; pixelSize: 16; bold: true }
            color: Theme.text
            anchors.verticalCenter: parent.verticalCenter
        }
        Rectangle {
            width: versionText.implicitWidth + 14
            height: 20
            radius: 10
            color: Theme.hover
            anchors.verticalCenter: parent.verticalCenter
            Text {
                id: versionText
                anchors.centerIn: parent
                text: "v" + Controller.getShowVersion()
                font { family: Theme.fontFamily; pixelSize: 11 }
                color: Theme.textMuted
            }
        }
    }

    Row {
        anchors { right: parent.right; top: parent.top }
        WindowButton {
            objectName: "minimizeButton"
            onClicked: bar.minimizeClicked()
        }
        WindowButton {
            objectName: "closeButton"
            isClose: true
            onClicked: bar.closeClicked()
        }
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.frame
    }
}
