import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Dialogs 1.3
import Qt.Controller 1.0
import "../components"
import ".."
import "../Radio"

// Program proxy: the programs routed through the program port, the white and black lists of programs and
// domains, start and stop, and what the diversion agent reported last.
Item {
    id: page
    objectName: "programProxyPage"

    signal backRequested()

    // 0 stopped, 1 starting, 2 running (the client's program status), 3 stopping.
    property int phase: Controller.getProgramStatus() === 2 ? 2 : 0
    property string statusText: phase === 2 ? qsTr("Running on port %1").arg(Controller.getProgramPort())
                                            : qsTr("Stopped")
    property var programs: []
    property var domains: []
    property bool domainWhite: Controller.getIsDomainBlackWhite() !== "true"

    function reload() {
        programs = Controller.getProgramAppInfo()
        domains = domainWhite ? Controller.getWhiteDomainInfo() : Controller.getBlackDomainInfo()
    }

    function start() {
        if (Controller.check_ProgramDriverStatus() === false && !Controller.check_IsHaveDriverApp()) {
            tips.showMissingAgent()
            return
        }
        page.phase = 1
        page.statusText = qsTr("Starting the diversion agent…")
        if (Controller.getProgramPort() === 0)
            Controller.generate_Program_port()
        Controller.start_progrom_Proxy()
        startTimeout.restart()
    }

    function stop() {
        page.phase = 3
        page.statusText = qsTr("Stopping…")
        Controller.setIsStopProgramProxy(true)
        Controller.delProgramExe()
    }

    Component.onCompleted: {
        Controller.init_start_exe()
        Controller.read_program_info()
        Controller.listen_port()
        reload()
    }

    // No "runOK" within the time: the agent did not start (refused elevation, missing file).
    Timer {
        id: startTimeout
        interval: 15000
        onTriggered: if (page.phase === 1) { page.phase = 0; tips.showNoStart() }
    }

    Connections {
        target: Controller
        function onProxyClientMessage(m_type, status, message) {
            if (m_type === 6) {
                startTimeout.stop()
                if (!status) { page.phase = 0; tips.showNoStart(); return }
                Controller.add_or_del_ProgramProcess(1)
                Controller.add_or_del_Domain(1, page.domainWhite ? "white" : "black")
                Controller.addProgramExe()
            } else if (m_type === 4) {
                page.phase = 2
                page.statusText = qsTr("Running on port %1").arg(Controller.getProgramPort())
            } else if (m_type === 10) {
                page.phase = 0
                page.statusText = qsTr("Stopped")
                Controller.add_or_del_ProgramProcess(2)
            } else if (m_type === 7) {
                page.reload()
            }
        }
        function onQml_ProgramAppNotSupport() { tips.showNotSupported() }
        function onQml_domainExist() { tips.showMessage(qsTr("This domain is already on the list.")) }
    }

    FileDialog {
        id: programDialog
        title: qsTr("Choose a program")
        nameFilters: [qsTr("Programs and desktop entries (*)")]
        onAccepted: { Controller.getUser_Exe_Ico(fileUrl.toString(), 1); page.reload() }
    }

    PopupTips { id: tips; anchors.centerIn: parent }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.pageMargin
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            DTNorButton {
                text: qsTr("Back")
                Accessible.name: qsTr("Back to lines")
                onClicked: page.backRequested()
            }
            Label {
                text: qsTr("Program proxy")
                font { family: Theme.fontFamily; pixelSize: 18; bold: true }
                color: Theme.text
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "statusBadge"
                radius: 10
                color: page.phase === 2 ? Theme.successSoft : Theme.hover
                implicitWidth: statusLabel.implicitWidth + 20
                implicitHeight: 28
                Label {
                    id: statusLabel
                    anchors.centerIn: parent
                    text: page.statusText
                    color: page.phase === 2 ? Theme.success : Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
                    Accessible.name: qsTr("Program proxy status: %1").arg(text)
                }
            }
            DTNorButton {
                objectName: "startStopButton"
                text: page.phase === 2 ? qsTr("Stop") : qsTr("Start")
                enabled: page.phase === 0 || page.phase === 2
                kind: "primary"
                Accessible.name: page.phase === 2 ? qsTr("Stop program proxy") : qsTr("Start program proxy")
                onClicked: page.phase === 2 ? page.stop() : page.start()
            }
        }

        // Programs
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 190
            radius: Theme.radius
            color: Theme.card
            border.color: Theme.frame
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 12
                RowLayout {
                    Label { text: qsTr("Programs"); font.bold: true; color: Theme.text; Layout.fillWidth: true }
                    ButtonGroup { id: programMode }
                    DTRadioButton {
                        text: qsTr("Only these")
                        ButtonGroup.group: programMode
                        checked: Controller.getIsProgramBlackWhite() !== "true"
                        Accessible.name: qsTr("Divert only the listed programs")
                        onToggled: if (checked) { Controller.setIsProgramBlackWhite("false"); Controller.send_listen_port("ChangeProWB false") }
                    }
                    DTRadioButton {
                        text: qsTr("All but these")
                        ButtonGroup.group: programMode
                        checked: Controller.getIsProgramBlackWhite() === "true"
                        Accessible.name: qsTr("Divert all programs but the listed ones")
                        onToggled: if (checked) { Controller.setIsProgramBlackWhite("true"); Controller.send_listen_port("ChangeProWB true") }
                    }
                }
                ListView {
                    objectName: "programList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    orientation: ListView.Horizontal
                    spacing: 10
                    clip: true
                    model: page.programs
                    delegate: Rectangle {
                        width: 96
                        height: 120
                        radius: Theme.controlRadius
                        color: tileArea.containsMouse ? Theme.hover : Theme.rowAlternate
                        border.color: Theme.frame
                        readonly property bool isAdd: modelData.qId === 0
                        Accessible.role: Accessible.Button
                        Accessible.name: isAdd ? qsTr("Add a program") : qsTr("Program %1").arg(modelData.qExeName)
                        Image {
                            id: icon
                            anchors { top: parent.top; topMargin: 10; horizontalCenter: parent.horizontalCenter }
                            width: 48; height: 48
                            source: parent.isAdd || modelData.qIconPath === "" ? "" :
                                    (modelData.qIconPath.indexOf("qrc:") === 0 ? modelData.qIconPath : "file://" + modelData.qIconPath)
                            visible: !parent.isAdd
                        }
                        Label {
                            anchors.centerIn: icon
                            visible: parent.isAdd
                            text: "+"
                            font.pixelSize: 36
                            color: Theme.accent
                        }
                        Label {
                            anchors { bottom: parent.bottom; bottomMargin: 10; horizontalCenter: parent.horizontalCenter }
                            width: parent.width - 8
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            text: parent.isAdd ? qsTr("Add program") : modelData.qExeName
                            color: Theme.text
                            font.pixelSize: Theme.smallFontSize
                        }
                        MouseArea {
                            id: tileArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: if (parent.isAdd) programDialog.open()
                        }
                        Button {
                            visible: !parent.isAdd && page.phase === 0
                            anchors { top: parent.top; right: parent.right }
                            width: 22; height: 22
                            text: "×"
                            Accessible.name: qsTr("Remove %1").arg(modelData.qExeName)
                            onClicked: { Controller.del_process_exe(modelData.qExeName, 1); page.reload() }
                        }
                    }
                }
            }
        }

        // Domains
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.radius
            color: Theme.card
            border.color: Theme.frame
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 12
                RowLayout {
                    Label { text: qsTr("Domains"); font.bold: true; color: Theme.text; Layout.fillWidth: true }
                    ButtonGroup { id: domainMode }
                    DTExclusiveButton {
                        text: qsTr("Through the line")
                        ButtonGroup.group: domainMode
                        checked: page.domainWhite
                        Accessible.name: qsTr("Listed domains go through the line")
                        onToggled: if (checked) { page.domainWhite = true; Controller.setIsDomainBlackWhite("false"); Controller.send_listen_port("ChangeDomainWB false"); page.reload() }
                    }
                    DTExclusiveButton {
                        text: qsTr("Direct")
                        ButtonGroup.group: domainMode
                        checked: !page.domainWhite
                        Accessible.name: qsTr("Listed domains go direct")
                        onToggled: if (checked) { page.domainWhite = false; Controller.setIsDomainBlackWhite("true"); Controller.send_listen_port("ChangeDomainWB true"); page.reload() }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    TextField {
                        id: domainField
                        objectName: "domainField"
                        Layout.fillWidth: true
                        placeholderText: qsTr("example.com")
                        Accessible.name: qsTr("Domain to add")
                        onAccepted: addDomainButton.clicked()
                    }
                    DTNorButton {
                        id: addDomainButton
                        objectName: "addDomainButton"
                        text: qsTr("Add")
                        Accessible.name: qsTr("Add domain")
                        onClicked: {
                            var domain = domainField.text.trim()
                            if (!Controller.checkUrlIsUsefull(domain)) {
                                tips.showMessage(qsTr("\"%1\" is not a domain name.").arg(domain))
                                return
                            }
                            if (Controller.addDomain(page.domainWhite ? 1 : 2, domain)) {
                                if (page.phase === 2)
                                    Controller.send_listen_port("DomainAD " + domain)
                                domainField.text = ""
                            }
                            page.reload()
                        }
                    }
                }
                ListView {
                    objectName: "domainList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    ScrollBar.vertical: ScrolbarViewVertical { Accessible.name: qsTr("Scroll the domains") }
                    model: page.domains
                    delegate: RowLayout {
                        width: ListView.view.width
                        height: 32
                        Label { text: modelData.qExeName; color: Theme.text; Layout.fillWidth: true }
                        DTNorButton {
                            text: qsTr("Remove")
                            kind: "link"
                            compact: true
                            Accessible.name: qsTr("Remove domain %1").arg(modelData.qExeName)
                            onClicked: {
                                if (page.phase === 2)
                                    Controller.send_listen_port("DomainDE " + modelData.qExeName)
                                Controller.delDomain(page.domainWhite ? 1 : 2, modelData.qExeName)
                                page.reload()
                            }
                        }
                    }
                }
            }
        }
    }
}
