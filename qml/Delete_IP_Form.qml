import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import Qt.UserInfo 1.0
import "components"

// Asks before the chosen lines of the day are deleted, here and at the service.
Popup {
    id: form
    objectName: "deleteIpForm"

    readonly property var addresses: showing ? Controller.getBatchIPList() : []
    property bool showing: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 400
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape
    onAboutToShow: showing = true
    onClosed: showing = false

    Overlay.modal: Rectangle { color: "#661C2233" }
    background: Rectangle { radius: Theme.radius; color: Theme.card; border.color: Theme.frame }

    contentItem: ColumnLayout {
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text

        Text {
            id: title
            Layout.fillWidth: true
            text: Lang.t("delete_ips", "delete_x_line_s").arg(form.addresses.length)
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: 16; bold: true }
        }
        Text {
            Layout.fillWidth: true
            text: Lang.t("delete_ips", "they_leave_list_service")
            wrapMode: Text.WordWrap
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
        }
        Text {
            objectName: "deleteAddresses"
            Layout.fillWidth: true
            text: form.addresses.slice(0, 6).join("\n") + (form.addresses.length > 6 ? "\n…" : "")
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 10
            Item { Layout.fillWidth: true }
            DTNorButton {
                objectName: "deleteCancelButton"
                text: Lang.t("delete_ips", "cancel")
                onClicked: form.close()
            }
            DTNorButton {
                objectName: "deleteConfirmButton"
                text: Lang.t("delete_ips", "delete")
                kind: "danger"
                enabled: form.addresses.length > 0
                Accessible.name: Lang.t("delete_ips", "delete_x_line_s_2").arg(form.addresses.length)
                onClicked: {
                    Controller.batchDeleteTodayList(Controller.getBatchIP(), UserInfo.getUserName())
                    form.close()
                }
            }
        }
    }
}
