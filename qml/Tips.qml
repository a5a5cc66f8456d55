import QtQuick 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import "components"

// A general notice: a message and, when it helps, a link to the official website.
Sheet {
    id: tips
    property string message: Lang.t("tips", "default_message")
    property bool showWebsite: true

    title: Controller.getProperty("tips", "title") || Lang.t("tips", "title")
    cardWidth: 400

    Text {
        objectName: "tipsMessage"
        Layout.fillWidth: true
        text: tips.message
        wrapMode: Text.WordWrap
        color: Theme.text
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacing
        spacing: Theme.spacingSmall
        DTNorButton {
            objectName: "tipsWebsite"
            visible: tips.showWebsite && Controller.getOfficalWebSit().length > 0
            kind: "link"
            text: Lang.t("tips", "website")
            onClicked: Controller.jumpUrl(Controller.getOfficalWebSit())
        }
        Item { Layout.fillWidth: true }
        DTNorButton {
            objectName: "tipsOk"
            kind: "primary"
            text: Lang.t("common", "ok")
            onClicked: tips.closeRequested()
        }
    }
}
