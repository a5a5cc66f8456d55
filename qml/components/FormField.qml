import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A labelled text field of a form; its label is also its accessible name. `error` shows under it.
ColumnLayout {
    id: field
    property alias label: caption.text
    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property alias echoMode: input.echoMode
    property alias input: input
    property string error: ""
    signal accepted()

    Layout.fillWidth: true
    spacing: 4

    Text {
        id: caption
        color: Theme.text
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    }
    TextField {
        id: input
        Layout.fillWidth: true
        Layout.preferredHeight: Theme.controlHeight
        selectByMouse: true
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
        Accessible.name: caption.text
        onAccepted: field.accepted()
    }
    Text {
        objectName: "fieldError"
        visible: field.error.length > 0
        text: field.error
        color: Theme.danger
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
    }
}
