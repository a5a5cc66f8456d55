import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "components"

// A small modal question over the window: a title, a message and two buttons.
Popup {
    id: dialog

    property string title
    property string message
    property string acceptText: Lang.t("common", "ok")
    property string rejectText: Lang.t("common", "cancel")
    property bool dangerous: false

    signal accepted()
    signal rejected()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 380
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape
    onClosed: if (!answered) rejected()
    onAboutToShow: answered = false

    property bool answered: false

    Overlay.modal: Rectangle { color: Theme.scrim }

    background: Rectangle {
        radius: Theme.radius
        color: Theme.card
        border.color: Theme.frame
    }

    contentItem: ColumnLayout {
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title

        Text {
            Layout.fillWidth: true
            text: dialog.title
            wrapMode: Text.WordWrap
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: 16; bold: true }
        }
        Text {
            Layout.fillWidth: true
            text: dialog.message
            wrapMode: Text.WordWrap
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8
            Item { Layout.fillWidth: true }
            DTNorButton {
                objectName: "tipsReject"
                text: dialog.rejectText
                onClicked: dialog.close()
            }
            DTNorButton {
                objectName: "tipsAccept"
                text: dialog.acceptText
                kind: dialog.dangerous ? "danger" : "primary"
                onClicked: {
                    dialog.answered = true
                    dialog.close()
                    dialog.accepted()
                }
            }
        }
    }
}
