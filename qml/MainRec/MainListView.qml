import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.Controller 1.0
import Qt.Clipboard 1.0
import ".."
import "../components"
import "../Combox"
import "../Radio"

// The lines and ports of the signed-in account. "Lines": narrow the area with the catalogue pickers, get
// lines from the service, order them by any column and bind one to a local port. "Ports": the local port
// table with the line bound to each port, copy a port's address, release one port or all of them.
Item {
    id: view

    // What the client measures on each bound port, keyed by port number:
    // { latencyMs, exitAddress, bytesSent, bytesReceived, connections }. Missing values show as "—".
    property var portLiveStats: ({})

    property int currentTab: 0
    // The port table is on screen: its live figures are worth fetching.
    readonly property bool portsTabShown: visible && currentTab === 1
    property var lines: []
    property var ports: []
    property bool linesBusy: false
    // Why there are no lines: the service's refusal, a time-out, or its "empty list" text.
    property string linesProblem: ""
    property bool linesProblemIsError: false
    property int sortColumn: -1
    property bool sortDescending: false
    // The binding or release this view asked for and waits on; 0 when none.
    property int pendingBindPort: 0
    property string pendingBindAddress: ""
    property var pendingBindArguments: []
    property bool pendingBindRetried: false
    // What the pending binding binds: 0 a listed line, 1 a line of the day, 2 a favourite, 3 a static line.
    property int pendingBindMode: 0
    property int pendingReleasePort: 0
    property bool pendingReleaseAll: false
    // The all-port batch under way: the listed lines go to the ports of the range, one after another.
    property bool batchRunning: false
    property int batchWanted: 0
    property int batchBound: 0
    property int batchRefused: 0

    readonly property int boundPortCount: countBound(ports)
    readonly property string unknown: "\u2014"

    readonly property var lineColumns: [
        { title: qsTr("Address"), weight: 1.2, sortType: 0 },
        { title: qsTr("Latency"), weight: 0.8, sortType: 1 },
        { title: qsTr("Country"), weight: 1.05, sortType: 2 },
        { title: qsTr("State"), weight: 1.1, sortType: 13 },
        { title: qsTr("City"), weight: 1.1, sortType: 3 },
        { title: qsTr("Postal"), weight: 0.8, sortType: 4 },
        { title: qsTr("ISP"), weight: 1.3, sortType: 16 },
        { title: "", weight: 0.75 }
    ]
    readonly property var portColumns: [
        { title: qsTr("Port"), weight: 0.82 },
        { title: qsTr("Local address"), weight: 2.0 },
        { title: qsTr("Line"), weight: 1.5 },
        { title: qsTr("Latency"), weight: 0.75 },
        { title: qsTr("Exit address"), weight: 1.1 },
        { title: qsTr("Traffic"), weight: 1.05 },
        { title: qsTr("Conns"), weight: 0.6 },
        { title: "", weight: 0.95 }
    ]

    component FieldLabel: Text {
        color: Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
    }

    function countBound(table) {
        var n = 0
        for (var i = 0; i < table.length; ++i) {
            if (table[i] && table[i].qUsed)
                ++n
        }
        return n
    }

    function orUnknown(value) {
        return value === undefined || value === null || String(value).length === 0 ? unknown : String(value)
    }

    // ---- lines ----------------------------------------------------------------------------------------

    function reloadLines() { lines = Controller.getProxyServerInfo() }

    // The search criteria are kept for the next start, as one value so a search costs one write.
    readonly property var criteriaPickers: ({ country: countryPicker, state: statePicker, city: cityPicker,
                                               isp: ispPicker, zip: zipPicker })

    function saveCriteria() {
        var kept = { count: countField.text, keepEarlier: keepEarlierBox.checked }
        for (var key in criteriaPickers)
            kept[key] = { text: criteriaPickers[key].text, value: criteriaPickers[key].value }
        Controller.setconfigdata("LineSearch", "criteria", JSON.stringify(kept))
    }

    function restoreCriteria() {
        var kept
        try {
            kept = JSON.parse(Controller.readconfigdata("LineSearch", "criteria"))
        } catch (e) {
            return // nothing kept yet, or not ours
        }
        if (!kept || typeof kept !== "object")
            return
        // The country first: choosing it clears the narrower pickers.
        for (var key of ["country", "state", "city", "isp", "zip"]) {
            var choice = kept[key]
            if (choice && typeof choice.text === "string" && typeof choice.value === "string")
                criteriaPickers[key].restore(choice.text, choice.value)
        }
        if (parseInt(kept.count, 10) > 0)
            countField.text = String(parseInt(kept.count, 10))
        keepEarlierBox.checked = kept.keepEarlier === true
    }

    function requestLines() {
        var count = parseInt(countField.text, 10)
        if (!(count > 0))
            return
        saveCriteria()
        // Kept lines stay and only new addresses join them; otherwise the list starts afresh.
        Controller.setIsProxyRefresh(keepEarlierBox.checked)
        linesBusy = true
        linesProblem = ""
        sortColumn = -1
        sortDescending = false
        lineTable.currentPage = 0
        Controller.getLineList(countryPicker.value, statePicker.value, cityPicker.value, zipPicker.value,
                               ispPicker.value, "", "", count)
    }

    function clearCriteria() {
        for (var picker of [countryPicker, statePicker, cityPicker, ispPicker, zipPicker])
            picker.reset()
    }

    function orderLines(column) {
        var descending = sortColumn === column ? !sortDescending : false
        Controller.get_order_ProxyServerInfo(descending, lineColumns[column].sortType)
        sortColumn = column
        sortDescending = descending
        lineTable.currentPage = 0
        reloadLines()
    }

    // Shown in place of the list when there is none; over the list, which stays, when there is one.
    function showLinesProblem(text, isError) {
        linesBusy = false
        linesProblem = text
        linesProblemIsError = isError
        if (isError && lines.length > 0)
            notice.show(text, "error")
    }

    // The area text of a binding: country code, city and state, "random" where the line names none.
    function areaText(line) {
        return line.qCountryCode + "-" + (line.qCity.length > 0 ? line.qCity : "random") + "-"
                + (line.qState.length > 0 ? line.qState : "random")
    }

    function firstFreePort() {
        for (var i = 0; i < ports.length; ++i) {
            if (ports[i] && !ports[i].qUsed)
                return ports[i].qPort
        }
        return 0
    }

    function bindLine(line, mode) {
        var port = portPicker.port > 0 ? portPicker.port : firstFreePort()
        if (port === 0) {
            notice.show(qsTr("Every local port is in use. Release one on the Ports tab first."), "error")
            return
        }
        pendingBindPort = port
        pendingBindMode = mode || 0
        pendingBindAddress = pendingBindMode === 0 ? line.qHideIp : line.qIp
        pendingBindRetried = false
        pendingBindArguments = [line.qIp, port, line.qProxyIp, line.qSn, 0, areaText(line), line.qForward, "1",
                                line.qOperator, line.qPoolTag]
        sendBinding()
    }

    function sendBinding() {
        var a = pendingBindArguments
        if (pendingBindMode === 3) {
            Controller.setStaticBindTarget(a[0], a[1])
            Controller.setStaticPort(a[5], a[6], "1")
            return
        }
        // Only the mode of this binding may claim its answer.
        Controller.setIsTodayPort(pendingBindMode === 1)
        Controller.setIsFavoritePort(pendingBindMode === 2)
        Controller.setIsAllPortProxy(false)
        Controller.setPortSession(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9])
    }

    // A binding sent while the transit service was not running gets no answer; the client starts the
    // service instead. Once it is up the binding is sent again, once.
    function transitServiceStarted() {
        if (batchRunning) {
            Controller.setPortNSession() // the step the refusal swallowed is skipped
            return
        }
        if (pendingBindPort === 0)
            return
        if (pendingBindRetried) {
            notice.show(qsTr("The local transit service was restarted. Please bind the line again."), "error")
            endBinding()
            return
        }
        pendingBindRetried = true
        bindRetryTimer.restart()
    }

    function endBinding() {
        bindRetryTimer.stop()
        pendingBindPort = 0
        reloadLines()
        reloadPorts()
        todayPage.reload()
        staticPage.reload()
    }

    // ---- all-port batch -------------------------------------------------------------------------------

    function batchSize() { return Math.min(lines.length, Controller.getPortNum()) }

    function startAllPortBatch() {
        var wanted = batchSize()
        if (wanted === 0 || batchRunning)
            return
        batchWanted = wanted
        batchBound = 0
        batchRefused = 0
        batchRunning = true
        Controller.setAllPortBindIp("")
        Controller.setAllPortUserIPNum(wanted)
        Controller.setPortNSession()
    }

    // No more bindings wanted: the next step ends the batch.
    function stopAllPortBatch() {
        Controller.setAllPortUserIPNum(0)
    }

    function batchStepAnswered(bound) {
        if (bound)
            ++batchBound
        else
            ++batchRefused
        reloadLines()
        reloadPorts()
        Controller.setPortNSession()
    }

    function endAllPortBatch() {
        batchRunning = false
        Controller.setIsAllPortProxy(false)
        if (batchBound > 0)
            Controller.getUesrIpNumber() // bindings use the account's IPs
        reloadLines()
        reloadPorts()
        var text = qsTr("%1 of %2 lines bound.").arg(batchBound).arg(batchWanted)
        if (batchRefused > 0)
            text += " " + qsTr("%n refused.", "", batchRefused)
        notice.show(text, batchBound > 0 ? "success" : "error")
    }

    // ---- ports ----------------------------------------------------------------------------------------

    function reloadPorts() {
        ports = Controller.getPortInfoList()
        portPicker.refresh(ports)
    }

    function localAddress(port) { return Controller.getLocalIp() + ":" + port }

    function extractionAddress() {
        return "http://" + Controller.getApiIp() + ":" + Controller.getLocalPort() + "/v1/ips?num=1&t=txt"
    }

    function copyAddress(port) {
        clipboard.setText(localAddress(port))
        notice.show(qsTr("Copied %1").arg(localAddress(port)), "info")
    }

    function releasePort(port) {
        pendingReleasePort = port
        Controller.set_free_PortNum(port)
        Controller.freeOneProxyPort(port)
    }

    function releaseAllPorts() {
        pendingReleaseAll = true
        Controller.freeProxyPort()
    }

    function liveStat(port, key) {
        var stats = portLiveStats[port]
        return stats === undefined ? undefined : stats[key]
    }

    function formatBytes(bytes) {
        if (bytes === undefined || bytes === null)
            return unknown
        var units = ["B", "KB", "MB", "GB", "TB"]
        var value = Number(bytes)
        var unit = 0
        while (value >= 1024 && unit < units.length - 1) {
            value /= 1024
            ++unit
        }
        return (unit === 0 ? value.toFixed(0) : value.toFixed(1)) + " " + units[unit]
    }

    // Bytes sent ("up") or received ("down") through the port.
    function trafficText(port, key, arrow) {
        var sent = liveStat(port, "bytesSent")
        var received = liveStat(port, "bytesReceived")
        if (sent === undefined && received === undefined)
            return key === "bytesSent" ? unknown : ""
        return arrow + " " + formatBytes(liveStat(port, key))
    }

    function latencyColor(ms) {
        return ms < 60 ? Theme.success : ms < 85 ? "#C98A0B" : Theme.danger
    }

    Component.onCompleted: {
        restoreCriteria()
        reloadLines()
        reloadPorts()
        // The country picker lists the service's countries; fetch them once if nobody has yet.
        if (Controller.getCountryInfo("").length === 0)
            Controller.getCountryFlag()
    }

    Clipboard { id: clipboard }

    // The transit service reports itself started before it listens; give it a moment.
    Timer {
        id: bindRetryTimer
        interval: 1500
        onTriggered: if (view.pendingBindPort !== 0) view.sendBinding()
    }

    // Last resort when an answer never reaches the page (a reply the client cannot read): the request's
    // own watchdog normally ends the wait first, so these wait that long and a quarter more.
    Timer {
        interval: Controller.requestTimeoutMs() * 1.25
        running: view.linesBusy
        onTriggered: view.showLinesProblem(qsTr("The service did not answer. Please try again."), true)
    }
    Timer {
        interval: Controller.requestTimeoutMs() * 1.25
        running: view.pendingBindPort !== 0
        onTriggered: {
            notice.show(qsTr("The local transit service did not answer. Please try again."), "error")
            view.endBinding()
        }
    }

    Connections {
        target: Controller

        function onGetLineListStatus(status, message) {
            if (status)
                return
            // A refusal comes with the service's text, then once more with the marker "first".
            if (message === "first")
                view.linesBusy = false
            else
                view.showLinesProblem(message.length > 0 ? message : qsTr("The service refused the request."), true)
        }
        function onGetLineListTimeout() {
            view.showLinesProblem(qsTr("The service did not answer in time. Please try again."), true)
        }
        function onProxyClientMessage(m_type, status, message) {
            if (m_type === 101) {
                countryPicker.refreshIfOpen()
                return
            }
            // 3 with a text: the transit service was started (without one: the diversion agent ended).
            if (m_type === 3 && status && message.length > 0) {
                view.transitServiceStarted()
                return
            }
            if (m_type !== 1)
                return
            // A new list comes in the service's order, whoever asked for it.
            view.sortColumn = -1
            view.sortDescending = false
            view.reloadLines()
            view.showLinesProblem(status ? "" : message, false)
        }
        function onGetAreaListStatus(status, message) {
            statePicker.refreshIfOpen()
            cityPicker.refreshIfOpen()
        }
        function onDownload_ISP_success() { ispPicker.refreshIfOpen() }
        function onDownload_ZIP_success() { zipPicker.refreshIfOpen() }

        function onSetPortSessionStatus(status, message) {
            if (view.pendingBindPort !== 0) {
                if (status) {
                    notice.show(qsTr("%1 is bound to port %2.").arg(view.pendingBindAddress).arg(view.pendingBindPort),
                                "success")
                    Controller.getUesrIpNumber() // the binding used one of the account's IPs
                }
                else
                    notice.show(message.length > 0 ? message : qsTr("The line could not be bound."), "error")
            }
            view.endBinding()
        }
        // Each answered step of the all-port batch asks for the next; any other type ends the batch.
        function onSetPutLotPortEnd(ip, port, number, type, success) {
            if (!view.batchRunning)
                return
            if (type === 0)
                view.batchStepAnswered(success)
            else
                view.endAllPortBatch()
        }
        function onSetPortSessionTimeout() {
            if (view.batchRunning) {
                view.batchStepAnswered(false)
                return
            }
            if (view.pendingBindPort !== 0)
                notice.show(qsTr("The local transit service did not answer in time."), "error")
            view.endBinding()
        }
        function onUserNoIpNums() {
            if (view.batchRunning)
                view.stopAllPortBatch()
            if (view.pendingBindPort !== 0)
                notice.show(qsTr("Your account has no IPs left."), "error", qsTr("Recharge"),
                            Controller.getRechargeUrl())
            view.endBinding()
        }

        function onFreeOnePortStatus(status, message) {
            if (view.pendingReleasePort !== 0)
                notice.show(status ? qsTr("Port %1 released.").arg(view.pendingReleasePort)
                                   : (message.length > 0 ? message : qsTr("The port could not be released.")),
                            status ? "success" : "error")
            view.pendingReleasePort = 0
            view.reloadPorts()
        }
        function onFreeOnePortTimeout() {
            if (view.pendingReleasePort !== 0)
                notice.show(qsTr("The local transit service did not answer in time."), "error")
            view.pendingReleasePort = 0
            view.reloadPorts()
        }
        function onFreePortStatus(status, message) {
            if (view.pendingReleaseAll)
                notice.show(status ? qsTr("All ports released.")
                                   : (message.length > 0 ? message : qsTr("The ports could not be released.")),
                            status ? "success" : "error")
            view.pendingReleaseAll = false
            view.reloadPorts()
        }
        function onFreePortTimeout() {
            if (view.pendingReleaseAll)
                notice.show(qsTr("The local transit service did not answer in time."), "error")
            view.pendingReleaseAll = false
            view.reloadPorts()
        }
        // The transit service was restarted or the range changed: the table was rebuilt.
        function onQml_clearList() { view.reloadPorts() }
    }

    // ---- tabs -----------------------------------------------------------------------------------------

    Row {
        id: tabs
        anchors { top: parent.top; left: parent.left }
        spacing: 4
        RadioTopRec {
            objectName: "linesTab"
            text: qsTr("Lines")
            badge: view.lines.length > 0 ? String(view.lines.length) : ""
            checked: view.currentTab === 0
            onClicked: view.currentTab = 0
        }
        RadioTopRec {
            objectName: "portsTab"
            text: qsTr("Ports")
            badge: view.boundPortCount > 0 ? String(view.boundPortCount) : ""
            checked: view.currentTab === 1
            onClicked: view.currentTab = 1
        }
        RadioTopRec {
            objectName: "todayTab"
            text: qsTr("Lines of the day")
            badge: todayPage.lines.length > 0 ? String(todayPage.lines.length) : ""
            checked: view.currentTab === 2
            onClicked: view.currentTab = 2
        }
        RadioTopRec {
            objectName: "favouritesTab"
            text: qsTr("Favourites")
            badge: favouritesPage.lines.length > 0 ? String(favouritesPage.lines.length) : ""
            checked: view.currentTab === 3
            onClicked: view.currentTab = 3
        }
        RadioTopRec {
            objectName: "staticTab"
            text: qsTr("Static")
            badge: staticPage.taken.length > 0 ? String(staticPage.taken.length) : ""
            checked: view.currentTab === 4
            onClicked: view.currentTab = 4
        }
    }

    // ---- lines of the day, favourites, static lines ---------------------------------------------------

    TodayPage {
        id: todayPage
        visible: view.currentTab === 2
        anchors { top: tabs.bottom; topMargin: 12; left: parent.left; right: parent.right; bottom: parent.bottom }
        onBindRequested: view.bindLine(line, 1)
        onNoticeRequested: notice.show(text, kind)
    }
    FavouritesPage {
        id: favouritesPage
        visible: view.currentTab === 3
        anchors { top: tabs.bottom; topMargin: 12; left: parent.left; right: parent.right; bottom: parent.bottom }
        onBindRequested: view.bindLine(line, 2)
        onNoticeRequested: notice.show(text, kind)
    }
    StaticPage {
        id: staticPage
        visible: view.currentTab === 4
        anchors { top: tabs.bottom; topMargin: 12; left: parent.left; right: parent.right; bottom: parent.bottom }
        onBindRequested: view.bindLine(line, 3)
        onNoticeRequested: notice.show(text, kind)
    }

    // ---- lines page -----------------------------------------------------------------------------------

    Item {
        id: linesPage
        objectName: "linesPage"
        visible: view.currentTab === 0
        anchors { top: tabs.bottom; topMargin: 12; left: parent.left; right: parent.right; bottom: parent.bottom }

        Rectangle {
            id: searchCard
            anchors { top: parent.top; left: parent.left; right: parent.right }
            height: searchGrid.height + 32
            radius: Theme.radius
            color: Theme.card
            border.color: Theme.frame

            // Two rows of four equal cells: country, state, city, ISP; postal code, count and the buttons.
            Column {
                id: searchGrid
                readonly property real cellWidth: (width - 3 * 12) / 4
                anchors { top: parent.top; left: parent.left; right: parent.right; margins: 16 }
                spacing: 10

                Row {
                    spacing: 12
                    Column {
                        width: searchGrid.cellWidth
                        spacing: 4
                        FieldLabel { text: countryPicker.label }
                        DTCombox4 {
                            id: countryPicker
                            objectName: "countryPicker"
                            width: parent.width
                            onValueChanged: {
                                statePicker.reset()
                                cityPicker.reset()
                                ispPicker.reset()
                                zipPicker.reset()
                            }
                        }
                    }
                    Column {
                        width: searchGrid.cellWidth
                        spacing: 4
                        FieldLabel { text: statePicker.label }
                        DTCombox {
                            id: statePicker
                            objectName: "statePicker"
                            width: parent.width
                            label: qsTr("State or region")
                            placeholderText: qsTr("Any state")
                            search: function (key) { return Controller.searchStateNameList(countryPicker.value, key) }
                            onValueChanged: cityPicker.reset()
                        }
                    }
                    Column {
                        width: searchGrid.cellWidth
                        spacing: 4
                        FieldLabel { text: cityPicker.label }
                        DTCombox {
                            id: cityPicker
                            objectName: "cityPicker"
                            width: parent.width
                            label: qsTr("City")
                            placeholderText: qsTr("Any city")
                            search: function (key) {
                                return Controller.searchCityNameList(countryPicker.value, statePicker.value, key)
                            }
                        }
                    }
                    Column {
                        width: searchGrid.cellWidth
                        spacing: 4
                        FieldLabel { text: ispPicker.label }
                        DTCombox {
                            id: ispPicker
                            objectName: "ispPicker"
                            width: parent.width
                            label: qsTr("ISP")
                            placeholderText: qsTr("Any ISP")
                            search: function (key) { return Controller.searchIspList(countryPicker.value, key) }
                        }
                    }
                }
                Row {
                    spacing: 12
                    Column {
                        width: searchGrid.cellWidth
                        spacing: 4
                        FieldLabel { text: zipPicker.label }
                        DTCombox {
                            id: zipPicker
                            objectName: "zipPicker"
                            width: parent.width
                            label: qsTr("Postal code")
                            placeholderText: qsTr("Any postal code")
                            search: function (key) { return Controller.searchZipList(countryPicker.value, key) }
                        }
                    }
                    Column {
                        width: searchGrid.cellWidth
                        spacing: 4
                        FieldLabel { text: countField.Accessible.name }
                        DTLineEditNormal {
                            id: countField
                            objectName: "countField"
                            width: parent.width
                            text: "20"
                            validator: IntValidator { bottom: 1; top: 200 }
                            Accessible.name: qsTr("Number of lines")
                            onAccepted: view.requestLines()
                        }
                    }
                    RowLayout {
                        width: 2 * searchGrid.cellWidth + 12
                        height: countField.height
                        anchors.bottom: parent.bottom
                        spacing: 8
                        Item { Layout.fillWidth: true }
                        DTNorButton {
                            objectName: "clearCriteriaButton"
                            text: qsTr("Clear")
                            kind: "link"
                            onClicked: view.clearCriteria()
                        }
                        DTNorButton {
                            id: getLinesButton
                            objectName: "getLinesButton"
                            kind: "primary"
                            text: view.linesBusy ? qsTr("Getting lines…") : qsTr("Get lines")
                            enabled: !view.linesBusy && countField.acceptableInput
                            Layout.preferredWidth: 140
                            onClicked: view.requestLines()
                        }
                    }
                }
            }
        }

        Rectangle {
            id: linesCard
            anchors { top: searchCard.bottom; topMargin: 12; left: parent.left; right: parent.right; bottom: parent.bottom }
            radius: Theme.radius
            color: Theme.card
            border.color: Theme.frame
            clip: true

            RowLayout {
                id: linesToolbar
                anchors { top: parent.top; left: parent.left; right: parent.right; margins: 14 }
                height: Theme.controlHeight
                spacing: 10
                Text {
                    text: qsTr("Lines")
                    color: Theme.text
                    font { family: Theme.fontFamily; pixelSize: 15; bold: true }
                }
                Text {
                    text: view.lines.length > 0 ? qsTr("%n line(s)", "", view.lines.length) : ""
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
                }
                BusyIndicator {
                    visible: view.linesBusy && view.lines.length > 0
                    running: visible
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                }
                // The next extraction adds its new addresses to these lines instead of replacing them.
                CheckBox {
                    id: keepEarlierBox
                    objectName: "keepEarlierBox"
                    text: qsTr("Keep earlier lines")
                    font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
                    Accessible.name: text
                    Accessible.role: Accessible.CheckBox
                    indicator: Rectangle {
                        x: keepEarlierBox.leftPadding
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        radius: 4
                        color: keepEarlierBox.checked ? Theme.accent : Theme.card
                        border.color: keepEarlierBox.checked ? Theme.accent : Theme.frame
                        Text {
                            anchors.centerIn: parent
                            visible: keepEarlierBox.checked
                            text: "\u2713"
                            color: "white"
                            font { family: Theme.fontFamily; pixelSize: 12; bold: true }
                        }
                    }
                    contentItem: Text {
                        leftPadding: 22
                        text: keepEarlierBox.text
                        color: Theme.textMuted
                        font: keepEarlierBox.font
                        verticalAlignment: Text.AlignVCenter
                    }
                }
                Item { Layout.fillWidth: true }
                Text {
                    text: qsTr("Bind to")
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
                }
                DTCombox2 {
                    id: portPicker
                    objectName: "portPicker"
                    enabled: !view.batchRunning
                }
                Text {
                    objectName: "batchProgress"
                    visible: view.batchRunning
                    text: qsTr("Binding %1 of %2…").arg(view.batchBound + view.batchRefused + 1).arg(view.batchWanted)
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
                }
                DTNorButton {
                    objectName: "bindAllButton"
                    text: view.batchRunning ? qsTr("Stop") : qsTr("Bind all")
                    kind: view.batchRunning ? "danger" : "secondary"
                    enabled: view.batchRunning || (view.lines.length > 0 && view.pendingBindPort === 0)
                    Accessible.name: view.batchRunning ? qsTr("Stop binding lines to every port")
                                                       : qsTr("Bind the listed lines to every port")
                    onClicked: view.batchRunning ? view.stopAllPortBatch() : bindAllDialog.open()
                }
            }

            TableViewlist {
                id: lineTable
                objectName: "lineTable"
                anchors { top: linesToolbar.bottom; topMargin: 10; left: parent.left; right: parent.right; bottom: parent.bottom }
                accessibleName: qsTr("Lines")
                columns: view.lineColumns
                rows: view.lines
                sortColumn: view.sortColumn
                descending: view.sortDescending
                busy: view.linesBusy
                stateText: view.linesBusy ? qsTr("Getting lines…")
                                          : view.linesProblem.length > 0 ? view.linesProblem
                                                                         : qsTr("Choose an area and press Get lines.")
                stateIsError: !view.linesBusy && view.linesProblemIsError
                onSortClicked: view.orderLines(column)

                rowDelegate: RadioMainRec {
                    id: lineRow
                    objectName: "lineRow"
                    readonly property var line: modelData
                    width: ListView.view ? ListView.view.width : 0
                    height: lineTable.rowHeight
                    rowIndex: index
                    columnWidths: lineTable.columnWidths

                    RectTextShow { objectName: "addressCell"; text: lineRow.line ? lineRow.line.qHideIp : "" }
                    RectTextShow {
                        objectName: "latencyCell"
                        text: lineRow.line ? lineRow.line.qPing + " ms" : ""
                        color: lineRow.line ? view.latencyColor(lineRow.line.qPing) : Theme.text
                    }
                    RectTextShow {
                        text: lineRow.line ? lineRow.line.qCountryCode : ""
                        secondaryText: lineRow.line ? lineRow.line.qCountry : ""
                    }
                    RectTextShow { text: lineRow.line ? view.orUnknown(lineRow.line.qState) : "" }
                    RectTextShow { objectName: "cityCell"; text: lineRow.line ? view.orUnknown(lineRow.line.qCity) : "" }
                    RectTextShow { text: lineRow.line ? view.orUnknown(lineRow.line.qZip) : "" }
                    RectTextShow { text: lineRow.line ? view.orUnknown(lineRow.line.qIsp) : "" }
                    Item {
                        height: parent.height
                        DTNorButton {
                            objectName: "bindButton"
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            compact: true
                            kind: "primary"
                            text: qsTr("Bind")
                            enabled: view.pendingBindPort === 0 && !view.batchRunning && lineRow.line !== null
                            Accessible.name: lineRow.line ? qsTr("Bind line %1").arg(lineRow.line.qHideIp) : text
                            onClicked: view.bindLine(lineRow.line)
                        }
                    }
                }
            }
        }
    }

    // ---- ports page -----------------------------------------------------------------------------------

    Rectangle {
        id: portsPage
        objectName: "portsPage"
        visible: view.currentTab === 1
        anchors { top: tabs.bottom; topMargin: 12; left: parent.left; right: parent.right; bottom: parent.bottom }
        radius: Theme.radius
        color: Theme.card
        border.color: Theme.frame
        clip: true

        RowLayout {
            id: portsToolbar
            anchors { top: parent.top; left: parent.left; right: parent.right; margins: 14 }
            height: Theme.controlHeight
            spacing: 10
            Text {
                text: qsTr("Local ports")
                color: Theme.text
                font { family: Theme.fontFamily; pixelSize: 15; bold: true }
            }
            Text {
                objectName: "portsSummary"
                text: qsTr("%1 of %2 in use").arg(view.boundPortCount).arg(view.ports.length)
                color: Theme.textMuted
                font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
            }
            Item { Layout.fillWidth: true }
            // Programs can also take lines themselves through the transit service's extraction interface.
            Text {
                objectName: "apiAddress"
                text: qsTr("API: %1").arg(view.extractionAddress())
                color: Theme.textMuted
                elide: Text.ElideMiddle
                Layout.maximumWidth: 260
                font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
            }
            DTNorButton {
                objectName: "copyApiAddressButton"
                text: qsTr("Copy")
                kind: "link"
                compact: true
                Accessible.name: qsTr("Copy the extraction API address")
                onClicked: {
                    clipboard.setText(view.extractionAddress())
                    notice.show(qsTr("Copied %1").arg(view.extractionAddress()), "info")
                }
            }
            DTNorButton {
                objectName: "refreshPortsButton"
                text: qsTr("Refresh")
                onClicked: view.reloadPorts()
            }
            DTNorButton {
                objectName: "releaseAllButton"
                text: qsTr("Release all")
                kind: "danger"
                enabled: view.boundPortCount > 0 && !view.pendingReleaseAll
                onClicked: releaseAllDialog.open()
            }
        }

        TableViewlist {
            id: portTable
            objectName: "portTable"
            anchors { top: portsToolbar.bottom; topMargin: 10; left: parent.left; right: parent.right; bottom: parent.bottom }
            accessibleName: qsTr("Local ports")
            columns: view.portColumns
            rows: view.ports
            stateText: qsTr("No local ports. The port range is set in the settings.")

            rowDelegate: RadioMainRec {
                id: portRow
                objectName: "portRow"
                readonly property var entry: modelData
                readonly property int port: entry ? entry.qPort : 0
                readonly property bool used: entry ? entry.qUsed : false
                // qLineInfo has no change signal: the row is made again whenever the table is re-read.
                property QtObject line: null
                Component.onCompleted: line = used ? entry.qLineInfo : null
                width: ListView.view ? ListView.view.width : 0
                height: portTable.rowHeight
                rowIndex: index
                columnWidths: portTable.columnWidths

                Item {
                    id: portCellBox
                    height: parent.height
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Rectangle {
                            width: 8; height: 8; radius: 4
                            anchors.verticalCenter: parent.verticalCenter
                            color: portRow.used ? Theme.success : "#C5CBD6"
                        }
                        RectTextShow {
                            objectName: "portCell"
                            width: portCellBox.width - 14
                            height: portRow.height
                            text: String(portRow.port)
                            secondaryText: portRow.used ? qsTr("In use") : qsTr("Free")
                            bold: portRow.used
                        }
                    }
                }
                Item {
                    height: parent.height
                    RectTextShow {
                        anchors { left: parent.left; right: copyButton.visible ? copyButton.left : parent.right }
                        height: parent.height
                        text: view.localAddress(portRow.port)
                        color: portRow.used ? Theme.text : Theme.textMuted
                    }
                    ButtonForm {
                        id: copyButton
                        objectName: "copyButton"
                        visible: portRow.used
                        anchors { right: parent.right; rightMargin: 6; verticalCenter: parent.verticalCenter }
                        Accessible.name: qsTr("Copy address of port %1").arg(portRow.port)
                        onClicked: view.copyAddress(portRow.port)
                    }
                }
                RectTextShow {
                    objectName: "lineCell"
                    text: portRow.line ? portRow.line.qIp : view.unknown
                    secondaryText: portRow.line ? [portRow.line.qCountryCode, portRow.line.qCity]
                                                  .filter(function (part) { return part.length > 0 }).join(" · ") : ""
                    color: portRow.line ? Theme.text : Theme.textMuted
                }
                RectTextShow {
                    objectName: "measuredLatencyCell"
                    readonly property var ms: view.liveStat(portRow.port, "latencyMs")
                    readonly property bool failed: view.liveStat(portRow.port, "checkError") !== undefined
                    text: failed ? qsTr("Failed") : ms === undefined ? view.unknown : ms + " ms"
                    color: failed ? Theme.danger : ms === undefined ? Theme.textMuted : view.latencyColor(ms)
                }
                RectTextShow {
                    objectName: "exitAddressCell"
                    readonly property var checkError: view.liveStat(portRow.port, "checkError")
                    text: checkError !== undefined ? checkError
                                                   : view.orUnknown(view.liveStat(portRow.port, "exitAddress"))
                    color: checkError !== undefined ? Theme.danger
                                                    : text === view.unknown ? Theme.textMuted : Theme.text
                }
                RectTextShow {
                    objectName: "trafficCell"
                    text: view.trafficText(portRow.port, "bytesSent", "\u2191")
                    secondaryText: view.trafficText(portRow.port, "bytesReceived", "\u2193")
                    color: text === view.unknown ? Theme.textMuted : Theme.text
                }
                RectTextShow {
                    objectName: "connectionsCell"
                    text: view.orUnknown(view.liveStat(portRow.port, "connections"))
                    color: text === view.unknown ? Theme.textMuted : Theme.text
                }
                Item {
                    height: parent.height
                    Row {
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        spacing: 6
                        visible: portRow.used
                        DTNorButton {
                            objectName: "releaseButton"
                            compact: true
                            kind: "danger"
                            text: qsTr("Release")
                            enabled: view.pendingReleasePort === 0
                            Accessible.name: qsTr("Release port %1").arg(portRow.port)
                            onClicked: view.releasePort(portRow.port)
                        }
                    }
                }
            }
        }
    }

    CustomTipsForm {
        id: bindAllDialog
        objectName: "bindAllDialog"
        title: qsTr("Bind lines to every port?")
        message: qsTr("The first %1 listed lines are bound to ports %2 to %3, one after another. A port in use gets the new line.")
                 .arg(view.batchSize()).arg(Controller.getStartPort())
                 .arg(Controller.getStartPort() + Math.max(view.batchSize(), 1) - 1)
        acceptText: qsTr("Bind all")
        onAccepted: view.startAllPortBatch()
    }

    CustomTipsForm {
        id: releaseAllDialog
        objectName: "releaseAllDialog"
        title: qsTr("Release all ports?")
        message: qsTr("Every bound line is taken off its port. Programs using these ports lose their connection.")
        acceptText: qsTr("Release all")
        dangerous: true
        onAccepted: view.releaseAllPorts()
    }

    // ---- notices --------------------------------------------------------------------------------------

    Rectangle {
        id: notice
        objectName: "notice"

        property string kind: "info"
        property string text
        property string actionText
        property string actionUrl

        function show(message, noticeKind, action, url) {
            text = message
            kind = noticeKind
            actionText = action || ""
            actionUrl = url || ""
            visible = true
            hideTimer.restart()
        }

        visible: false
        z: 5
        anchors { bottom: parent.bottom; bottomMargin: 18; horizontalCenter: parent.horizontalCenter }
        width: Math.min(parent.width - 48, noticeRow.implicitWidth + 32)
        height: 40
        radius: 20
        color: kind === "error" ? Theme.danger : kind === "success" ? "#1F8A57" : Theme.text
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text

        Timer {
            id: hideTimer
            interval: notice.kind === "error" ? 8000 : 4000
            onTriggered: notice.visible = false
        }

        RowLayout {
            id: noticeRow
            anchors { fill: parent; leftMargin: 16; rightMargin: 10 }
            spacing: 12
            Text {
                objectName: "noticeText"
                Layout.fillWidth: true
                text: notice.text
                color: "white"
                elide: Text.ElideRight
                font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
            }
            DTNorButton {
                visible: notice.actionText.length > 0 && notice.actionUrl.length > 0
                compact: true
                kind: "link"
                text: notice.actionText
                contentItem: Text {
                    text: notice.actionText
                    color: "white"
                    font { family: Theme.fontFamily; pixelSize: Theme.fontSize; bold: true; underline: true }
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: Controller.jumpUrl(notice.actionUrl)
            }
            DTNorButton {
                compact: true
                kind: "link"
                text: "\u2715"
                Accessible.name: qsTr("Dismiss")
                implicitWidth: 28
                contentItem: Text {
                    text: "\u2715"
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font { family: Theme.fontFamily; pixelSize: Theme.fontSize }
                }
                onClicked: notice.visible = false
            }
        }
    }
}
