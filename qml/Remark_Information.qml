import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import Qt.UserInfo 1.0
import "components"

// The remark of a favourite: typed here, kept by the service.
Popup {
    id: form
    objectName: "remarkForm"

    property string address
    property string remark

    function edit(ip, current) {
        address = ip
        remark = current
        field.text = current
        open()
        field.forceActiveFocus()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 400
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape

    Overlay.modal: Rectangle { color: "#661C2233" }
    background: Rectangle { radius: Theme.radius; color: Theme.card; border.color: Theme.frame }

    contentItem: ColumnLayout {
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: heading.text

        Text {
            id: heading
            Layout.fillWidth: true
            text: Lang.t("remark", "remark_x").arg(form.address)
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: 16; bold: true }
        }
        TextField {
            id: field
            objectName: "remarkField"
            Layout.fillWidth: true
            maximumLength: 200
            placeholderText: Lang.t("remark", "what_line")
            selectByMouse: true
            font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
            Accessible.name: Lang.t("remark", "remark")
            onAccepted: saveButton.clicked()
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 10
            Item { Layout.fillWidth: true }
            DTNorButton {
                objectName: "remarkCancelButton"
                text: Lang.t("remark", "cancel")
                onClicked: form.close()
            }
            DTNorButton {
                id: saveButton
                objectName: "remarkSaveButton"
                text: Lang.t("remark", "save")
                kind: "primary"
                Accessible.name: Lang.t("remark", "save_remark")
                onClicked: {
                    Controller.setFavoritesRemark(UserInfo.getUserName(), form.address, field.text)
                    form.close()
                }
            }
        }
    }
}
