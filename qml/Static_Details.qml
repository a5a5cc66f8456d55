import QtQuick 2.15
import QtQuick.Layouts 1.15
import "components"

// One labelled value of a static line's details.
RowLayout {
    id: row

    property string label
    property string value
    property color valueColor: Theme.text

    Layout.fillWidth: true
    spacing: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value

    Text {
        Layout.preferredWidth: 110
        text: row.label
        color: Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
    }
    Text {
        Layout.fillWidth: true
        text: row.value
        elide: Text.ElideRight
        color: row.valueColor
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize; bold: true }
    }
}
