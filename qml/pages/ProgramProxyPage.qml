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
    // Follows the phase and the language.
    readonly property string statusText: phase === 2 ? Lang.t("program_proxy", "running").arg(Controller.getProgramPort())
                                       : phase === 1 ? Lang.t("program_proxy", "starting")
                                       : phase === 3 ? Lang.t("program_proxy", "stopping")
                                       : Lang.t("program_proxy", "stopped")
    property var programs: []
    property var domains: []
    property bool domainWhite: Controller.getIsDomainBlackWhite() !== "true"

    function reload() {
        programs = Controller.getProgramAppInfo()
        domains = domainWhite ? Controller.getWhiteDomainInfo() : Controller.getBlackDomainInfo()
    }

    function start() {
        if (!tips.agentAvailable())
            return
        if (Controller.getProgramPort() === 0)
            Controller.generate_Program_port()
        Controller.start_progrom_Proxy()
        waitForStart()
    }

    // The agent was asked to start: wait for its start report.
    function waitForStart() {
        page.phase = 1
        startTimeout.restart()
    }

    function stop() {
        page.phase = 3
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
            } else if (m_type === 10) {
                page.phase = 0
                Controller.add_or_del_ProgramProcess(2)
            } else if (m_type === 7) {
                page.reload()
            }
        }
        function onQml_ProgramAppNotSupport() { tips.showNotSupported() }
        function onQml_domainExist() { tips.showMessage(Lang.t("program_proxy", "domain_exists")) }
    }

    FileDialog {
        id: programDialog
        title: Lang.t("program_proxy", "choose_program")
        nameFilters: [Lang.t("program_proxy", "program_filter")]
        onAccepted: { Controller.getUser_Exe_Ico(fileUrl.toString(), 1); page.reload() }
    }

    PopupTips {
        id: tips
        anchors.centerIn: parent
        onRetried: page.waitForStart()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.pageMargin
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            DTNorButton {
                text: Lang.t("program_proxy", "back")
                Accessible.name: Lang.t("program_proxy", "back_name")
                onClicked: page.backRequested()
            }
            Label {
                text: Lang.t("program_proxy", "title")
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
                    Accessible.name: Lang.t("program_proxy", "status_name").arg(text)
                }
            }
            DTNorButton {
                objectName: "startStopButton"
                text: page.phase === 2 ? Lang.t("program_proxy", "stop") : Lang.t("program_proxy", "start")
                enabled: page.phase === 0 || page.phase === 2
                kind: "primary"
                Accessible.name: page.phase === 2 ? Lang.t("program_proxy", "stop_name") : Lang.t("program_proxy", "start_name")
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
                    Label { text: Lang.t("program_proxy", "programs"); font.bold: true; color: Theme.text; Layout.fillWidth: true }
                    ButtonGroup { id: programMode }
                    DTRadioButton {
                        text: Lang.t("program_proxy", "only_these")
                        ButtonGroup.group: programMode
                        checked: Controller.getIsProgramBlackWhite() !== "true"
                        Accessible.name: Lang.t("program_proxy", "only_these_name")
                        onToggled: if (checked) { Controller.setIsProgramBlackWhite("false"); Controller.send_listen_port("ChangeProWB false") }
                    }
                    DTRadioButton {
                        text: Lang.t("program_proxy", "all_but")
                        ButtonGroup.group: programMode
                        checked: Controller.getIsProgramBlackWhite() === "true"
                        Accessible.name: Lang.t("program_proxy", "all_but_name")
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
                        Accessible.name: isAdd ? Lang.t("program_proxy", "add_program_name") : Lang.t("program_proxy", "program_name").arg(modelData.qExeName)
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
                            text: parent.isAdd ? Lang.t("program_proxy", "add_program") : modelData.qExeName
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
                            id: removeProgram
                            visible: !parent.isAdd && page.phase === 0
                            anchors { top: parent.top; right: parent.right; margins: 4 }
                            width: 20; height: 20
                            hoverEnabled: true
                            // A drawn cross: the button has no text to show.
                            contentItem: Item {
                                Repeater {
                                    model: [45, -45]
                                    Rectangle {
                                        anchors.centerIn: parent
                                        width: 9; height: 1.5
                                        rotation: modelData
                                        antialiasing: true
                                        color: removeProgram.hovered ? Theme.danger : Theme.textMuted
                                    }
                                }
                            }
                            background: Rectangle {
                                radius: 10
                                color: removeProgram.hovered ? Theme.dangerSoft : Theme.card
                                border.color: Theme.frame
                            }
                            Accessible.name: Lang.t("program_proxy", "remove_program").arg(modelData.qExeName)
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
                    Label { text: Lang.t("program_proxy", "domains"); font.bold: true; color: Theme.text; Layout.fillWidth: true }
                    ButtonGroup { id: domainMode }
                    DTExclusiveButton {
                        text: Lang.t("program_proxy", "through_line")
                        ButtonGroup.group: domainMode
                        checked: page.domainWhite
                        Accessible.name: Lang.t("program_proxy", "through_line_name")
                        onToggled: if (checked) { page.domainWhite = true; Controller.setIsDomainBlackWhite("false"); Controller.send_listen_port("ChangeDomainWB false"); page.reload() }
                    }
                    DTExclusiveButton {
                        text: Lang.t("program_proxy", "direct")
                        ButtonGroup.group: domainMode
                        checked: !page.domainWhite
                        Accessible.name: Lang.t("program_proxy", "direct_name")
                        onToggled: if (checked) { page.domainWhite = false; Controller.setIsDomainBlackWhite("true"); Controller.send_listen_port("ChangeDomainWB true"); page.reload() }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    DTLineEditNormal {
                        id: domainField
                        objectName: "domainField"
                        Layout.fillWidth: true
                        placeholderText: Lang.t("program_proxy", "domain_placeholder")
                        Accessible.name: Lang.t("program_proxy", "domain_name")
                        onAccepted: addDomainButton.clicked()
                    }
                    DTNorButton {
                        id: addDomainButton
                        objectName: "addDomainButton"
                        text: Lang.t("program_proxy", "add")
                        Accessible.name: Lang.t("program_proxy", "add_domain_name")
                        onClicked: {
                            var domain = domainField.text.trim()
                            if (!Controller.checkUrlIsUsefull(domain)) {
                                tips.showMessage(Lang.t("program_proxy", "not_domain").arg(domain))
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
                    ScrollBar.vertical: ScrolbarViewVertical { Accessible.name: Lang.t("program_proxy", "scroll_domains") }
                    model: page.domains
                    delegate: RowLayout {
                        width: ListView.view.width
                        height: 32
                        Label { text: modelData.qExeName; color: Theme.text; Layout.fillWidth: true }
                        DTNorButton {
                            text: Lang.t("program_proxy", "remove")
                            kind: "link"
                            compact: true
                            Accessible.name: Lang.t("program_proxy", "remove_domain_name").arg(modelData.qExeName)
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
