import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// An on/off switch for a setting: a pill track with a round knob, its text (if any) to the right.
// The text is also its accessible name; a switch without text needs a name of its own.
Switch {
    id: control

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    spacing: 10
    padding: 2
    font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    Accessible.name: text

    indicator: Rectangle {
        x: control.leftPadding
        y: (control.height - height) / 2
        implicitWidth: 38
        implicitHeight: 22
        radius: height / 2
        color: !control.enabled ? Theme.frame : control.checked ? (control.down ? Theme.accentDark : Theme.accent)
                                                                 : control.hovered ? "#B5BCCA" : "#C9D0DD"
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.accentDark

        Rectangle {
            x: control.checked ? parent.width - width - 3 : 3
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 8
            color: "white"
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
    }

    contentItem: Text {
        leftPadding: control.text.length > 0 ? control.indicator.width + control.spacing : control.indicator.width
        text: control.text
        font: control.font
        color: control.enabled ? Theme.text : Theme.textMuted
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
    }
}
