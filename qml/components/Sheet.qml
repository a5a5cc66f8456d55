import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A modal card over the main window: title, close button, content. Escape closes it; the main window
// unloads it on `closeRequested`.
FocusScope {
    id: sheet

    property string title
    property int cardWidth: 460
    default property alias content: body.data
    signal closeRequested()

    anchors.fill: parent
    focus: true
    Keys.onEscapePressed: sheet.closeRequested()
    Component.onCompleted: forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        // Clicks beside the card keep the focus in the sheet; for assistive tools it is the dialog's backdrop.
        MouseArea { anchors.fill: parent; onClicked: sheet.forceActiveFocus(); Accessible.name: sheet.title }
    }

    Rectangle {
        id: card
        objectName: "sheetCard"
        anchors.centerIn: parent
        width: Math.min(sheet.width - 2 * Theme.spacingLarge, sheet.cardWidth)
        height: Math.min(sheet.height - 2 * Theme.spacingLarge, header.height + body.height + 2 * Theme.spacingLarge)
        radius: Theme.radius
        color: Theme.card
        border.color: Theme.frame
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.title

        Item {
            id: header
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 56
            Text {
                objectName: "sheetTitle"
                anchors { left: parent.left; leftMargin: Theme.spacingLarge; right: closeButton.left; verticalCenter: parent.verticalCenter }
                text: sheet.title
                elide: Text.ElideRight
                color: Theme.text
                font { family: Theme.fontFamily; pixelSize: Theme.titleFontSize; bold: true }
            }
            ToolButton {
                id: closeButton
                objectName: "sheetClose"
                anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                text: "\u2715"
                font.pixelSize: 14
                Accessible.name: Lang.t("common", "close")
                onClicked: sheet.closeRequested()
            }
            Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.frame }
        }

        Flickable {
            id: flick
            anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; margins: Theme.spacingLarge }
            contentHeight: body.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: body
                width: flick.width
                spacing: Theme.spacing
            }
        }
    }
}
