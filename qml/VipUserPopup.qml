import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import "components"

// The service's pop-up after sign-in: its picture, opening its link on a click.
Sheet {
    id: popup
    objectName: "vipPopupSheet"
    title: Lang.t("vip", "title")
    cardWidth: 520

    property string imagePath: ""
    property string jumpUrl: ""

    function follow() {
        if (jumpUrl.length === 0)
            return
        Controller.sendOperateLog("popup_click", jumpUrl)
        Controller.jumpUrl(jumpUrl)
        popup.closeRequested()
    }

    Image {
        id: picture
        objectName: "vipImage"
        Layout.fillWidth: true
        Layout.preferredHeight: status === Image.Ready ? width * implicitHeight / Math.max(1, implicitWidth) : 160
        source: popup.imagePath
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        Accessible.role: Accessible.Button
        Accessible.name: Lang.t("vip", "open")
        Accessible.onPressAction: popup.follow()
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: popup.follow() }
        BusyIndicator { anchors.centerIn: parent; running: picture.status === Image.Loading }
        EmptyState {
            anchors.fill: parent
            visible: picture.status === Image.Error || popup.imagePath.length === 0
            text: Lang.t("vip", "no_picture")
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        DTNorButton { objectName: "vipClose"; text: Lang.t("common", "close"); onClicked: popup.closeRequested() }
        DTNorButton {
            objectName: "vipOpen"
            kind: "primary"
            visible: popup.jumpUrl.length > 0
            text: Lang.t("vip", "open")
            onClicked: popup.follow()
        }
    }
}
