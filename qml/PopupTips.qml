import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import "components"

// Prompts of the program proxy: the diversion agent is missing or did not start, the transit service it
// needs is not loaded, a program that cannot be diverted, and short notices. Where the user can do
// something about it, the prompt offers that step itself.
Popup {
    id: tips
    objectName: "popupTips"
    modal: true
    width: 400
    padding: 20

    property string title: ""
    property string message: ""
    // The step the prompt offers besides closing: "" none, "retry" start the agent again,
    // "transit" load the transit service and start again, "site" reinstall from the official site.
    property string action: ""
    property bool offerRepair: false

    // The agent was asked to start again: whoever waits for its start report waits anew.
    signal retried()

    function show(titleText, messageText, nextAction, repair) {
        title = titleText
        message = messageText
        action = nextAction
        offerRepair = repair
        open()
    }
    function showMessage(text) { show(Lang.t("popup_tips", "program_proxy"), text, "", false) }
    function showNotSupported() {
        show(Lang.t("popup_tips", "not_supported"), Lang.t("popup_tips", "not_supported_text"), "", false)
    }
    function showMissingAgent() {
        show(Lang.t("popup_tips", "agent_missing"), Lang.t("popup_tips", "agent_missing_text"), "site", false)
    }
    // True when the agent runs or can be started; otherwise says it is missing.
    function agentAvailable() {
        if (Controller.check_ProgramDriverStatus() || Controller.check_IsHaveDriverApp())
            return true
        showMissingAgent()
        return false
    }
    // No start report came. check_ProgramDriver: 1 the agent runs, 2 it does not (elevation refused or it
    // failed), 3 it runs but the transit service it relays to is not there.
    function showNoStart() {
        var code = Controller.check_ProgramDriver()
        if (code === 3)
            show(Lang.t("popup_tips", "no_start"), Lang.t("popup_tips", "transit_missing_text"), "transit", false)
        else if (code === 1)
            show(Lang.t("popup_tips", "no_start"), Lang.t("popup_tips", "no_report_text"), "retry", false)
        else
            show(Lang.t("popup_tips", "no_start"), Lang.t("popup_tips", "no_start_text"), "retry", true)
    }
    function retry() {
        close()
        Controller.start_progrom_Proxy()
        retried()
    }
    function loadTransitAndRetry() {
        Controller.loadStartProxyDll()
        if (Controller.check_ProgramDriver() === 3)
            show(Lang.t("popup_tips", "no_start"), Lang.t("popup_tips", "transit_reinstall_text"), "site", false)
        else
            retry()
    }

    background: Rectangle { radius: Theme.radius; color: Theme.card; border.color: Theme.frame }

    contentItem: ColumnLayout {
        spacing: 14
        Label {
            objectName: "tipsTitle"
            Layout.fillWidth: true
            text: tips.title
            wrapMode: Text.WordWrap
            font { family: Theme.fontFamily; pixelSize: Theme.headingFontSize + 1; bold: true }
            color: Theme.text
        }
        Label {
            objectName: "tipsMessage"
            Layout.fillWidth: true
            text: tips.message
            wrapMode: Text.WordWrap
            font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
            color: Theme.textMuted
            Accessible.name: text
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            DTNorButton {
                objectName: "tipsRepair"
                visible: tips.offerRepair
                text: Lang.t("popup_tips", "repair")
                Accessible.name: Lang.t("popup_tips", "repair_name")
                onClicked: { Controller.repairDriverBtn(); tips.close() }
            }
            DTNorButton {
                objectName: "tipsSite"
                visible: tips.action === "site"
                text: Lang.t("popup_tips", "official_site")
                Accessible.name: Lang.t("popup_tips", "official_site_name")
                onClicked: Controller.jumpUrl(Controller.getOfficalWebSit())
            }
            DTNorButton {
                objectName: "tipsRetry"
                visible: tips.action === "retry" || tips.action === "transit"
                kind: "primary"
                text: tips.action === "transit" ? Lang.t("popup_tips", "start_transit") : Lang.t("popup_tips", "try_again")
                onClicked: tips.action === "transit" ? tips.loadTransitAndRetry() : tips.retry()
            }
            DTNorButton {
                objectName: "tipsOk"
                kind: tips.action === "retry" || tips.action === "transit" ? "secondary" : "primary"
                text: tips.action === "" ? Lang.t("common", "ok") : Lang.t("common", "close")
                Accessible.name: Lang.t("popup_tips", "close_name")
                onClicked: tips.close()
            }
        }
    }
}
