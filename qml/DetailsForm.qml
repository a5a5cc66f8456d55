import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import "components"

// A taken static line: what it is, how long it has left, renewing it and giving it back.
Popup {
    id: form
    objectName: "detailsForm"

    property QtObject line: null
    property string outcome
    // The renewal was refused for want of balance: the recharge page is offered.
    property bool offerRecharge: false
    // The package the line belongs to, when the service names it.
    property string packageText: ""
    // The service says when a line ends, not when it was last renewed: the client keeps that.
    readonly property string lastRenewed: line ? Controller.readconfigdata("StaticRenewed", line.qIp) : ""
    readonly property string timeLeft: line ? Lang.timeLeft(Controller.staticSecondsLeft(line)) : ""

    function show(takenLine) {
        line = takenLine
        outcome = ""
        offerRecharge = false
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 420
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape

    Overlay.modal: Rectangle { color: "#661C2233" }
    background: Rectangle { radius: Theme.radius; color: Theme.card; border.color: Theme.frame }

    Connections {
        target: Controller
        function onQml_longIpOperationState(state, msg) {
            if (!form.opened)
                return
            form.outcome = msg.length > 0 ? msg : state === "0" ? Lang.t("static_details", "renewed") : Lang.t("static_details", "not_renewed")
            form.offerRecharge = state !== "0"
            if (state === "0" && form.line) {
                Controller.setconfigdata("StaticRenewed", form.line.qIp, new Date().toLocaleDateString(Qt.locale(), Locale.ShortFormat))
                form.lineChanged()
            }
        }
        function onQml_get_detail_Tamselinfo(pak_name, ipnum, ipId) {
            if (form.line && ipId === form.line.qId)
                form.packageText = Lang.t("static_details", "x_y_ips").arg(pak_name).arg(ipnum)
        }
    }

    contentItem: ColumnLayout {
        spacing: 10
        Accessible.role: Accessible.Dialog
        Accessible.name: heading.text

        Text {
            id: heading
            Layout.fillWidth: true
            text: form.line ? Lang.t("static_details", "static_line_x").arg(form.line.qIp) : ""
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: 16; bold: true }
        }
        Static_Details { label: Lang.t("static_details", "country"); value: form.line ? form.line.qCountry + " (" + form.line.qCountryCode + ")" : "" }
        Static_Details { label: Lang.t("static_details", "city"); value: form.line ? form.line.qCity : "" }
        Static_Details { label: Lang.t("static_details", "isp"); value: form.line ? form.line.qIsp : "" }
        Static_Details { label: Lang.t("static_details", "taken_on"); value: form.line ? form.line.qSn : "" }
        Static_Details { label: Lang.t("static_details", "ends_on"); value: form.line ? form.line.qZip : "" }
        Static_Details {
            objectName: "lastRenewedRow"
            visible: form.lastRenewed.length > 0
            label: Lang.t("static_details", "last_renewed")
            value: form.lastRenewed
        }
        Static_Details {
            objectName: "packageRow"
            visible: form.packageText.length > 0
            label: Lang.t("static_details", "package")
            value: form.packageText
        }
        Static_Details {
            objectName: "timeLeftRow"
            label: Lang.t("static_details", "time_left")
            value: form.timeLeft
            valueColor: form.line && form.line.qExpired === 1 ? Theme.danger : Theme.success
        }
        Text {
            objectName: "detailsOutcome"
            Layout.fillWidth: true
            visible: form.outcome.length > 0
            text: form.outcome
            wrapMode: Text.WordWrap
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 10
            DTNorButton {
                objectName: "releaseStaticButton"
                text: Lang.t("static_details", "give_back")
                kind: "danger"
                Accessible.name: Lang.t("static_details", "give_back_static_line")
                onClicked: {
                    Controller.delStaticLine(String(form.line.qId))
                    form.close()
                }
            }
            // A taken line the service counts as unused is made the one in use.
            DTNorButton {
                objectName: "useStaticButton"
                visible: form.line !== null && form.line.qHideIp === "0"
                text: Lang.t("static_details", "use")
                Accessible.name: Lang.t("static_details", "use_static_line")
                onClicked: {
                    Controller.set_Static_Used(String(form.line.qId))
                    Controller.putStaticUsed()
                    form.close()
                }
            }
            Item { Layout.fillWidth: true }
            DTNorButton {
                objectName: "rechargeButton"
                visible: form.offerRecharge && Controller.getRechargeUrl().length > 0
                kind: "link"
                text: Lang.t("static_details", "recharge")
                onClicked: Controller.jumpUrl(Controller.getRechargeUrl())
            }
            DTNorButton {
                objectName: "detailsCloseButton"
                text: Lang.t("static_details", "close")
                onClicked: form.close()
            }
            DTNorButton {
                objectName: "renewButton"
                text: Lang.t("static_details", "renew_days")
                kind: "primary"
                Accessible.name: Lang.t("static_details", "renew_static_line_days")
                onClicked: Controller.get_LongIp_renew(String(form.line.qId), String(form.line.qId))
            }
        }
    }
}
