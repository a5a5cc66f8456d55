import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import "components"

// The service's messages: read one to open it, tick several to delete them.
Sheet {
    id: centre
    objectName: "msgCenterSheet"
    title: Lang.t("messages", "title")
    cardWidth: 620

    property var messages: Controller.getMsgCenterListInfo()
    property var opened: null
    property int selectedCount: 0

    function reload() {
        messages = Controller.getMsgCenterListInfo()
        selectedCount = 0
    }
    function open(item) {
        opened = item
        if (!item.qUsed)
            Controller.msgRead(String(item.qId))
    }
    function toggle(item, on) {
        if (on)
            Controller.addMsgDeleteIds(String(item.qId))
        else
            Controller.removeMsgDeleteId(String(item.qId))
        selectedCount = Controller.checkDeleteIsEmpty() ? 0 : Controller.getMsgDeleteIds().split(",").length
    }
    function deleteSelected() {
        if (!Controller.checkDeleteIsEmpty())
            Controller.msgDelete(Controller.getMsgDeleteIds())
    }

    Component.onCompleted: Controller.clearMsgDeleteIds()

    Connections {
        target: Controller
        function onQml_message(flag) { centre.reload() }
        function onQml_read_all_msg(nowID) { centre.reload() }
        function onQml_delete_success() { centre.opened = null; centre.reload() }
    }

    RowLayout {
        Layout.fillWidth: true
        visible: centre.opened === null
        spacing: Theme.spacingSmall
        Text {
            Layout.fillWidth: true
            text: Controller.checkMsgListIsNoRead() ? Lang.t("messages", "unread_hint") : Lang.t("messages", "all_read")
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
        }
        DTNorButton {
            objectName: "msgReadAll"
            compact: true
            enabled: Controller.checkMsgListIsNoRead()
            text: Lang.t("messages", "read_all")
            onClicked: Controller.msgRead("")
        }
        DTNorButton {
            objectName: "msgDelete"
            compact: true
            kind: "danger"
            enabled: centre.selectedCount > 0
            text: Lang.t("messages", "delete").arg(centre.selectedCount)
            onClicked: centre.deleteSelected()
        }
    }

    EmptyState {
        objectName: "msgEmpty"
        visible: centre.opened === null && centre.messages.length === 0
        text: Lang.t("messages", "empty")
    }

    Repeater {
        model: centre.opened === null ? centre.messages : []
        delegate: Rectangle {
            objectName: "msgRow"
            Layout.fillWidth: true
            implicitHeight: 64
            radius: Theme.controlRadius
            color: rowMouse.containsMouse ? Theme.hover : (modelData.qUsed ? Theme.card : Theme.accentSoft)
            border.color: Theme.frame
            Accessible.role: Accessible.ListItem
            Accessible.name: modelData.qTitleOne

            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: centre.open(modelData)
            }
            RowLayout {
                anchors { fill: parent; leftMargin: 8; rightMargin: Theme.spacing }
                spacing: Theme.spacingSmall
                CheckBox {
                    objectName: "msgSelect"
                    Accessible.name: Lang.t("messages", "select").arg(modelData.qTitleOne)
                    onToggled: centre.toggle(modelData, checked)
                }
                Rectangle {
                    width: 8; height: 8; radius: 4
                    color: modelData.qUsed ? "transparent" : Theme.accent
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: modelData.qTitleOne
                        elide: Text.ElideRight
                        color: Theme.text
                        font { family: Theme.fontFamily; pixelSize: Theme.fontSize; bold: !modelData.qUsed }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: modelData.qTitleTwo
                        elide: Text.ElideRight
                        color: Theme.textMuted
                        font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
                    }
                }
                Text {
                    text: modelData.qShowTime
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
                }
            }
        }
    }

    // One message, opened.
    ColumnLayout {
        Layout.fillWidth: true
        visible: centre.opened !== null
        spacing: Theme.spacing
        DTNorButton {
            objectName: "msgBack"
            kind: "link"
            text: Lang.t("messages", "back")
            onClicked: centre.opened = null
        }
        Text {
            Layout.fillWidth: true
            text: centre.opened ? centre.opened.qTitleOne : ""
            wrapMode: Text.WordWrap
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: Theme.headingFontSize; bold: true }
        }
        Text {
            text: centre.opened ? centre.opened.qShowTime : ""
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
        }
        Text {
            objectName: "msgBody"
            Layout.fillWidth: true
            text: centre.opened ? centre.opened.qShowInfo : ""
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
        }
        DTNorButton {
            objectName: "msgOpenLink"
            readonly property var link: centre.opened ? centre.opened.qShowInfo.match(/https?:\/\/[^\s"'<>]+/) : null
            visible: link !== null
            text: Lang.t("messages", "open_link")
            onClicked: Controller.jumpUrl(link[0])
        }
    }
}
