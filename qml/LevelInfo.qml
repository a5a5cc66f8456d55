import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import "components"

// The account's level: where it stands, what was spent, how to climb by inviting friends.
Sheet {
    id: info
    objectName: "levelSheet"
    title: Lang.t("level", "title")
    cardWidth: 420

    readonly property int level: Controller.getLevelNum()
    readonly property int spent: Controller.getTotal_money()

    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.spacingLarge
        ColumnLayout {
            spacing: 2
            Text { text: Lang.t("level", "current"); color: Theme.textMuted; font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize } }
            Text {
                objectName: "levelValue"
                text: Lang.t("account", "level").arg(info.level)
                color: Theme.accent
                font { family: Theme.fontFamily; pixelSize: Theme.figureFontSize; bold: true }
            }
        }
        ColumnLayout {
            spacing: 2
            Text { text: Lang.t("level", "spent"); color: Theme.textMuted; font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize } }
            Text {
                objectName: "levelSpent"
                text: "$" + info.spent
                color: Theme.text
                font { family: Theme.fontFamily; pixelSize: Theme.figureFontSize; bold: true }
            }
        }
    }
    ProgressBar {
        Layout.fillWidth: true
        from: 0; to: 10
        value: Math.min(10, info.level)
        Accessible.name: Lang.t("level", "current")
    }
    Text {
        Layout.fillWidth: true
        text: Lang.t("level", "explain")
        wrapMode: Text.WordWrap
        color: Theme.text
        font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
    }
    DTNorButton {
        objectName: "levelInvite"
        Layout.fillWidth: true
        kind: "primary"
        enabled: Controller.getInviterUrl().length > 0
        text: Lang.t("level", "invite")
        onClicked: Controller.jumpUrl(Controller.getInviterUrl())
    }
}
