import QtQuick 2.15
import "../components"

// One button of the pager: a page number, or an arrow to the previous or next page.
Rectangle {
    id: button

    property string text
    property bool current: false
    // Drawn as plain text, e.g. the "…" between page numbers.
    property bool flat: false
    property string accessibleName: text

    signal clicked()

    width: Math.max(30, label.implicitWidth + 16)
    height: 30
    radius: 6
    opacity: enabled || flat ? 1 : 0.4
    color: current ? Theme.accent : mouse.containsMouse && enabled ? Theme.hover : "transparent"
    border.width: current || flat ? 0 : 1
    border.color: activeFocus ? Theme.accent : Theme.frame
    activeFocusOnTab: enabled && !current

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: button.clicked()
    Keys.onSpacePressed: button.clicked()
    Keys.onReturnPressed: button.clicked()

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        color: button.current ? "white" : button.flat ? Theme.textMuted : Theme.text
        font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize; bold: button.current }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
