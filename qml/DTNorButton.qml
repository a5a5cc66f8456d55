import QtQuick 2.15
import QtQuick.Controls 2.15
import "components"

// The client's plain push button. `kind` picks the look: "primary" (filled accent), "secondary" (outlined),
// "danger" (outlined red) or "link" (text only). Its text is also its accessible name.
Button {
    id: control

    property string kind: "secondary"
    property bool compact: false

    readonly property color tint: kind === "danger" ? Theme.danger : Theme.accent

    implicitHeight: compact ? 28 : Theme.controlHeight
    implicitWidth: Math.max(compact ? 56 : 84, label.implicitWidth + (compact ? 20 : 32))
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    contentItem: Text {
        id: label
        text: control.text
        font { family: Theme.fontFamily; pixelSize: control.compact ? Theme.smallFontSize : Theme.fontSize }
        font.bold: control.kind === "primary"
        color: !control.enabled ? Theme.textMuted
                                : control.kind === "primary" ? "white" : control.tint
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: control.compact ? 6 : Theme.controlRadius
        color: {
            if (control.kind === "primary")
                return !control.enabled ? "#9DB4EE" : control.down ? Theme.accentDark : Theme.accent
            if (control.kind === "link")
                return "transparent"
            if (!control.enabled)
                return "#F4F5F8"
            if (control.down || control.hovered)
                return control.kind === "danger" ? Theme.dangerSoft : Theme.accentSoft
            return Theme.card
        }
        border.width: control.kind === "primary" || control.kind === "link" ? 0 : 1
        border.color: !control.enabled ? Theme.frame
                                       : control.kind === "danger" ? "#F1B4B6" : control.visualFocus ? Theme.accent
                                                                                                     : Theme.frame
    }
}
