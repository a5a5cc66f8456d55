import QtQuick 2.15
import "../components"

// One table cell: a line of text, and optionally a quieter second line under it. Long texts end in "…".
Item {
    id: cell

    property string text
    property string secondaryText
    property color color: Theme.text
    property bool bold: false
    property int horizontalAlignment: Text.AlignLeft

    height: parent ? parent.height : Theme.rowHeight
    Accessible.role: Accessible.StaticText
    // A dash stands for a value not known yet; a screen reader says so in words.
    Accessible.name: (text === "\u2014" ? Lang.t("controls", "not_known") : text) + (secondaryText.length > 0 ? ", " + secondaryText : "")
    implicitWidth: Math.max(primary.implicitWidth, secondary.implicitWidth)

    Column {
        anchors { left: parent.left; right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 1
        Text {
            id: primary
            width: parent.width
            text: cell.text
            color: cell.color
            elide: Text.ElideRight
            horizontalAlignment: cell.horizontalAlignment
            font { family: Theme.fontFamily; pixelSize: Theme.fontSize; bold: cell.bold }
        }
        Text {
            id: secondary
            visible: cell.secondaryText.length > 0
            width: parent.width
            text: cell.secondaryText
            color: Theme.textMuted
            elide: Text.ElideRight
            horizontalAlignment: cell.horizontalAlignment
            font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
        }
    }
}
