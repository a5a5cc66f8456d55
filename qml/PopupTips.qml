import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import "components"

// Prompts of the program proxy: the diversion agent is missing or did not start, a program that cannot be
// diverted, and short notices.
Popup {
    id: tips
    objectName: "popupTips"
    modal: true
    width: 380
    padding: 20

    property string title: ""
    property string message: ""
    property bool offerRepair: false

    function showMessage(text) { title = qsTr("Program proxy"); message = text; offerRepair = false; open() }
    function showNotSupported() {
        title = qsTr("Not supported")
        message = qsTr("This program cannot be routed through the program proxy.")
        offerRepair = false
        open()
    }
    function showMissingAgent() {
        title = qsTr("Diversion agent missing")
        message = qsTr("The diversion agent is not installed. Reinstall Kavoli Proxy from the official site.")
        offerRepair = false
        open()
    }
    // No start report: elevation refused, or the agent failed. check_ProgramDriver: 2 not running,
    // 3 running without the transit library.
    function showNoStart() {
        title = qsTr("Program proxy did not start")
        var code = Controller.check_ProgramDriver()
        message = code === 3 ? qsTr("The local transit service is missing. Reinstall Kavoli Proxy.")
                             : qsTr("The diversion agent did not start. It needs administrator rights; try again and allow it, or repair the system's diversion settings.")
        offerRepair = code !== 3
        open()
    }

    background: Rectangle { radius: Theme.radius; color: Theme.card; border.color: Theme.frame }

    contentItem: ColumnLayout {
        spacing: 14
        Label {
            text: tips.title
            font { family: Theme.fontFamily; pixelSize: 16; bold: true }
            color: Theme.text
        }
        Label {
            objectName: "tipsMessage"
            Layout.fillWidth: true
            text: tips.message
            wrapMode: Text.WordWrap
            color: Theme.textMuted
            Accessible.name: text
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                visible: tips.offerRepair
                text: qsTr("Repair")
                Accessible.name: qsTr("Repair diversion settings")
                onClicked: { Controller.repairDriverBtn(); tips.close() }
            }
            Button {
                text: qsTr("Official site")
                Accessible.name: qsTr("Open the official site")
                visible: !tips.offerRepair && tips.title !== qsTr("Program proxy") && tips.title !== qsTr("Not supported")
                onClicked: Controller.jumpUrl(Controller.getOfficalWebSit())
            }
            Button {
                objectName: "tipsOk"
                text: qsTr("OK")
                highlighted: true
                Accessible.name: qsTr("Close the prompt")
                onClicked: tips.close()
            }
        }
    }
}
