import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The vertical scroll bar of the client's lists: a thin rounded handle that widens while pointed at or
// dragged, and stays away while everything fits. Give it an accessible name that says what it scrolls.
ScrollBar {
    id: bar

    orientation: Qt.Vertical
    policy: size < 1.0 ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    hoverEnabled: true
    minimumSize: 0.08
    padding: 2

    contentItem: Rectangle {
        implicitWidth: bar.hovered || bar.pressed ? 8 : 5
        implicitHeight: 40
        radius: width / 2
        color: bar.pressed ? Theme.accent : bar.hovered ? "#9AA3B5" : "#C3C9D6"
        opacity: bar.active || bar.hovered ? 1.0 : 0.55
        Behavior on implicitWidth { NumberAnimation { duration: 100 } }
    }
    background: Rectangle {
        implicitWidth: 12
        color: bar.hovered || bar.pressed ? Theme.rowAlternate : "transparent"
        radius: 6
    }
}
