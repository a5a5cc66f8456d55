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
    readonly property string timeLeft: line ? Controller.staticTimeLeft(line) : ""

    function show(takenLine) {
        line = takenLine
        outcome = ""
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
            form.outcome = msg.length > 0 ? msg : state === "0" ? qsTr("Renewed.") : qsTr("The line was not renewed.")
        }
    }

    contentItem: ColumnLayout {
        spacing: 10
        Accessible.role: Accessible.Dialog
        Accessible.name: heading.text

        Text {
            id: heading
            Layout.fillWidth: true
            text: form.line ? qsTr("Static line %1").arg(form.line.qIp) : ""
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: 16; bold: true }
        }
        Static_Details { label: qsTr("Country"); value: form.line ? form.line.qCountry + " (" + form.line.qCountryCode + ")" : "" }
        Static_Details { label: qsTr("City"); value: form.line ? form.line.qCity : "" }
        Static_Details { label: qsTr("ISP"); value: form.line ? form.line.qIsp : "" }
        Static_Details { label: qsTr("Taken on"); value: form.line ? form.line.qSn : "" }
        Static_Details { label: qsTr("Ends on"); value: form.line ? form.line.qZip : "" }
        Static_Details {
            objectName: "timeLeftRow"
            label: qsTr("Time left")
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
                text: qsTr("Give back")
                kind: "danger"
                Accessible.name: qsTr("Give back static line")
                onClicked: {
                    Controller.delStaticLine(String(form.line.qId))
                    form.close()
                }
            }
            Item { Layout.fillWidth: true }
            DTNorButton {
                objectName: "detailsCloseButton"
                text: qsTr("Close")
                onClicked: form.close()
            }
            DTNorButton {
                objectName: "renewButton"
                text: qsTr("Renew 30 days")
                kind: "primary"
                Accessible.name: qsTr("Renew static line for 30 days")
                onClicked: Controller.get_LongIp_renew(String(form.line.qId), String(form.line.qId))
            }
        }
    }
}
