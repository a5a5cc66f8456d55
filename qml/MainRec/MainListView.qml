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
    // The exit addresses in the port table are compared with this computer's own.
    onPortsTabShownChanged: if (portsTabShown && directAddress.length === 0) Controller.checkIp()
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
    // Bindings kept from the last run are made again after sign-in, one port at a time.
    property bool restorePending: true
    property var restoreQueue: []
    property int restoringPort: 0
    property int restoredCount: 0
    // This computer's own address as the service sees it, and the line on the program proxy's port.
    property string directAddress: ""
    property string programProxyLine: ""

    readonly property int boundPortCount: countBound(ports)
    readonly property string unknown: "\u2014"

    readonly property var lineColumns: [
        { title: Lang.t("lines", "address"), weight: 1.2, sortType: 0 },
        { title: Lang.t("lines", "latency"), weight: 0.8, sortType: 1 },
        { title: Lang.t("lines", "country"), weight: 1.05, sortType: 2 },
        { title: Lang.t("lines", "state"), weight: 1.1, sortType: 13 },
        { title: Lang.t("lines", "city"), weight: 1.1, sortType: 3 },
        { title: Lang.t("lines", "postal"), weight: 0.8, sortType: 4 },
        { title: Lang.t("lines", "isp"), weight: 1.3, sortType: 16 },
        { title: "", weight: 0.75 }
    ]
    readonly property var portColumns: [
        { title: Lang.t("lines", "port"), weight: 0.82 },
        { title: Lang.t("lines", "local_address"), weight: 2.0 },
        { title: Lang.t("lines", "line"), weight: 1.3 },
        { title: Lang.t("lines", "latency"), weight: 0.75 },
        { title: Lang.t("lines", "exit_address"), weight: 1.1 },
        { title: Lang.t("lines", "traffic"), weight: 1.05 },
        { title: Lang.t("lines", "conns"), weight: 0.8 },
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
        if (!(count > 0) || !Controller.getIsLogin())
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
        if (!Controller.getIsLogin())
            return
        // One line on two ports would share its session: the program proxy's port keeps it.
        if (Controller.getProgramStatus() === 2 && programProxyLine.length > 0
                && Controller.checkIfTheIpIsUsedByProgram(programProxyLine, line.qIp)) {
            notice.show(Lang.t("lines", "program_proxy_already_uses"), "error")
            return
        }
        var port = portPicker.port > 0 ? portPicker.port : firstFreePort()
        if (port === 0) {
            notice.show(Lang.t("lines", "every_local_port_use"), "error")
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
        // The user chose to start each binding with clean browsers.
        if (Controller.getAutoclear())
            Controller.clear_browser_cache(Controller.getClearChrome(), Controller.getClearFirefox(),
                                           Controller.getClearIE(), Controller.getClearEdge())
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
            notice.show(Lang.t("lines", "transit_restarted"), "error")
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
        Controller.sendOperateLog("bind_all_ports", String(wanted))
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
        var text = Lang.t("lines", "x_y_lines_bound").arg(batchBound).arg(batchWanted)
        if (batchRefused > 0)
            text += " " + Lang.t("lines", "x_refused").arg(batchRefused)
        notice.show(text, batchBound > 0 ? "success" : "error")
    }

    // ---- bindings kept from the last run ----------------------------------------------------------------

    // Once the lines of the day are in: every free port with a remembered, still valid binding gets it back.
    function startRestore() {
        restorePending = false
        if (Controller.getTodayLineCount() === 0 && Controller.getLongUsedStaticInfo().length === 0)
            return
        var queue = []
        for (var i = 0; i < ports.length; ++i) {
            if (ports[i] && !ports[i].qUsed)
                queue.push(ports[i].qPort)
        }
        restoreQueue = queue
        restoredCount = 0
        restoreNext()
    }

    function restoreNext() {
        restoringPort = 0
        while (restoreQueue.length > 0) {
            var port = restoreQueue.shift()
            // A remembered line of the day comes back from that list.
            Controller.setIsTodayPort(true)
            Controller.setIsFavoritePort(false)
            Controller.setIsAllPortProxy(false)
            if (Controller.goLoginTiqu(port)) {
                restoringPort = port
                return
            }
        }
        Controller.setIsTodayPort(false)
        reloadPorts()
        if (restoredCount > 0)
            notice.show(Lang.t("lines", "restored").arg(restoredCount), "success")
    }

    function restoreStepAnswered(bound) {
        if (bound)
            ++restoredCount
        restoreNext()
    }

    // ---- port range -----------------------------------------------------------------------------------

    // A new range rebuilds the port table, so it waits until no port is bound.
    function applyPortRange(start, count) {
        if (boundPortCount > 0) {
            notice.show(Lang.t("lines", "release_all_ports_before"), "error")
            return
        }
        Controller.setStartPort(start)
        var report = Controller.setPortNumStr(String(count))
        Controller.createPortInfoList()
        // A program-proxy port chosen for the old range is chosen again for the new one on the next start.
        if (Controller.getProgramStatus() !== 2 && Controller.readconfigdata("program", "custom_port").length === 0)
            Controller.setProgramPort(0)
        Controller.saveConfigToFile()
        reloadPorts()
        var held = (report.match(/can not be used/g) || []).length
        notice.show(held > 0 ? Lang.t("lines", "range_set_held")
                               .arg(start).arg(start + count - 1).arg(held)
                             : Lang.t("lines", "range_set").arg(start).arg(start + count - 1),
                    held > 0 ? "error" : "success")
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
        Controller.sendOperateLog("copy_port_address", String(port))
        clipboard.setText(localAddress(port))
        notice.show(Lang.t("lines", "copied_x").arg(localAddress(port)), "info")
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
        // The lines of the day decide which remembered bindings are still valid (startRestore).
        Controller.getTodayList()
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
        onTriggered: view.showLinesProblem(Lang.t("lines", "no_answer"), true)
    }
    Timer {
        interval: Controller.requestTimeoutMs() * 1.25
        running: view.restoringPort !== 0
        onTriggered: view.restoreStepAnswered(false)
    }
    Timer {
        interval: Controller.requestTimeoutMs() * 1.25
        running: view.pendingBindPort !== 0
        onTriggered: {
            notice.show(Lang.t("lines", "transit_no_answer"), "error")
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
                view.showLinesProblem(message.length > 0 ? message : Lang.t("lines", "service_refused_request"), true)
        }
        function onGetLineListTimeout() {
            view.showLinesProblem(Lang.t("lines", "timeout"), true)
        }
        function onProxyClientMessage(m_type, status, message) {
            if (m_type === 101) {
                countryPicker.refreshIfOpen()
                return
            }
            // 0 and 18: the lines of the day were merged.
            if ((m_type === 0 || m_type === 18) && view.restorePending) {
                view.startRestore()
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
            if (status)
                Controller.sendLogTiqu("1", "1")
        }
        function onGetAreaListStatus(status, message) {
            statePicker.refreshIfOpen()
            cityPicker.refreshIfOpen()
        }
        function onDownload_ISP_success() { ispPicker.refreshIfOpen() }
        function onDownload_ZIP_success() { zipPicker.refreshIfOpen() }

        function onSetPortSessionStatus(status, message) {
            if (view.restoringPort !== 0) {
                view.restoreStepAnswered(status)
                return
            }
            if (view.pendingBindPort !== 0) {
                if (status) {
                    notice.show(Lang.t("lines", "x_bound_port_y").arg(view.pendingBindAddress).arg(view.pendingBindPort),
                                "success")
                    Controller.getUesrIpNumber() // the binding used one of the account's IPs
                }
                else
                    notice.show(message.length > 0 ? message : Lang.t("lines", "line_could_bound"), "error")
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
            if (view.restoringPort !== 0) {
                view.restoreStepAnswered(false)
                return
            }
            if (view.batchRunning) {
                view.batchStepAnswered(false)
                return
            }
            if (view.pendingBindPort !== 0)
                notice.show(Lang.t("lines", "transit_timeout"), "error")
            view.endBinding()
        }
        function onUserNoIpNums() {
            if (view.batchRunning)
                view.stopAllPortBatch()
            if (view.pendingBindPort !== 0)
                notice.show(Lang.t("lines", "your_account_has_ips"), "error", Lang.t("lines", "recharge"),
                            Controller.getRechargeUrl())
            view.endBinding()
        }

        function onFreeOnePortStatus(status, message) {
            if (view.pendingReleasePort !== 0)
                notice.show(status ? Lang.t("lines", "port_x_released").arg(view.pendingReleasePort)
                                   : (message.length > 0 ? message : Lang.t("lines", "port_could_released")),
                            status ? "success" : "error")
            view.pendingReleasePort = 0
            view.reloadPorts()
        }
        function onFreeOnePortTimeout() {
            if (view.pendingReleasePort !== 0)
                notice.show(Lang.t("lines", "transit_timeout"), "error")
            view.pendingReleasePort = 0
            view.reloadPorts()
        }
        function onFreePortStatus(status, message) {
            if (view.pendingReleaseAll)
                notice.show(status ? Lang.t("lines", "all_ports_released")
                                   : (message.length > 0 ? message : Lang.t("lines", "ports_could_released")),
                            status ? "success" : "error")
            view.pendingReleaseAll = false
            view.reloadPorts()
        }
        function onFreePortTimeout() {
            if (view.pendingReleaseAll)
                notice.show(Lang.t("lines", "transit_timeout"), "error")
            view.pendingReleaseAll = false
            view.reloadPorts()
        }
        // The transit service was restarted or the range changed: the table was rebuilt.
        function onQml_clearList() { view.reloadPorts() }
        // A remembered static line was bound again (or not).
        function onQml_long_staic_status(m_type, status, message) {
            if (view.restoringPort !== 0)
                view.restoreStepAnswered(status)
        }
        function onCheckIpStatus(status, ip, message, tips_t, showTip) { view.directAddress = ip }
        function onSetlocalProxyAndProxyInfo(localproxy, proxyInfo) { view.programProxyLine = proxyInfo }
    }

    // ---- tabs -----------------------------------------------------------------------------------------

    Row {
        id: tabs
        anchors { top: parent.top; left: parent.left }
        spacing: 4
        RadioTopRec {
            objectName: "linesTab"
            text: Lang.t("lines", "lines")
            badge: view.lines.length > 0 ? String(view.lines.length) : ""
            checked: view.currentTab === 0
            onClicked: view.currentTab = 0
        }
        RadioTopRec {
            objectName: "portsTab"
            text: Lang.t("lines", "ports")
            badge: view.boundPortCount > 0 ? String(view.boundPortCount) : ""
            checked: view.currentTab === 1
            onClicked: view.currentTab = 1
        }
        RadioTopRec {
            objectName: "todayTab"
            text: Lang.t("lines", "lines_day")
            badge: todayPage.lines.length > 0 ? String(todayPage.lines.length) : ""
            checked: view.currentTab === 2
            onClicked: view.currentTab = 2
        }
        RadioTopRec {
            objectName: "favouritesTab"
            text: Lang.t("lines", "favourites")
            badge: favouritesPage.lines.length > 0 ? String(favouritesPage.lines.length) : ""
            checked: view.currentTab === 3
            onClicked: view.currentTab = 3
        }
        RadioTopRec {
            objectName: "staticTab"
            text: Lang.t("lines", "static")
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
                            label: Lang.t("lines", "state_region")
                            placeholderText: Lang.t("lines", "any_state")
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
                            label: Lang.t("lines", "city")
                            placeholderText: Lang.t("lines", "any_city")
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
                            label: Lang.t("lines", "isp")
                            placeholderText: Lang.t("lines", "any_isp")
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
                            label: Lang.t("lines", "postal_code")
                            placeholderText: Lang.t("lines", "any_postal_code")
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
                            Accessible.name: Lang.t("lines", "number_lines")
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
                            text: Lang.t("lines", "clear")
                            kind: "link"
                            onClicked: view.clearCriteria()
                        }
                        DTNorButton {
                            id: getLinesButton
                            objectName: "getLinesButton"
                            kind: "primary"
                            text: view.linesBusy ? Lang.t("lines", "getting_lines") : Lang.t("lines", "get_lines")
                            enabled: !view.linesBusy && countField.acceptableInput
                            Layout.preferredWidth: Math.max(140, implicitWidth)
                            onClicked: view.requestLines()
                        }
                    }
                }
                // The account's country limit narrows every extraction.
                Text {
                    objectName: "limitCountryHint"
                    readonly property string limit: Controller.getLimitCountry()
                    visible: limit.length > 0
                    width: parent.width
                    elide: Text.ElideRight
                    text: Lang.t("lines", "lines_come_from_countries").arg(limit)
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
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
                    text: Lang.t("lines", "lines")
                    color: Theme.text
                    font { family: Theme.fontFamily; pixelSize: 15; bold: true }
                }
                Text {
                    text: view.lines.length > 0 ? Lang.t("lines", "x_line_s").arg(view.lines.length) : ""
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
                    text: Lang.t("lines", "keep_earlier_lines")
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
                    text: Lang.t("lines", "bind_to")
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
                    text: Lang.t("lines", "binding_x_y").arg(view.batchBound + view.batchRefused + 1).arg(view.batchWanted)
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
                }
                DTNorButton {
                    objectName: "bindAllButton"
                    text: view.batchRunning ? Lang.t("lines", "stop") : Lang.t("lines", "bind_all")
                    kind: view.batchRunning ? "danger" : "secondary"
                    enabled: view.batchRunning || (view.lines.length > 0 && view.pendingBindPort === 0)
                    Accessible.name: view.batchRunning ? Lang.t("lines", "stop_binding_lines_every")
                                                       : Lang.t("lines", "bind_listed_lines_every")
                    onClicked: view.batchRunning ? view.stopAllPortBatch() : bindAllDialog.open()
                }
            }

            TableViewlist {
                id: lineTable
                objectName: "lineTable"
                anchors { top: linesToolbar.bottom; topMargin: 10; left: parent.left; right: parent.right; bottom: parent.bottom }
                accessibleName: Lang.t("lines", "lines")
                columns: view.lineColumns
                rows: view.lines
                sortColumn: view.sortColumn
                descending: view.sortDescending
                busy: view.linesBusy
                stateText: view.linesBusy ? Lang.t("lines", "getting_lines")
                                          : view.linesProblem.length > 0 ? view.linesProblem
                                                                         : Lang.t("lines", "choose_area_press_get")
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
                            text: Lang.t("lines", "bind")
                            enabled: view.pendingBindPort === 0 && view.restoringPort === 0 && !view.batchRunning
                                     && lineRow.line !== null
                            Accessible.name: lineRow.line ? Lang.t("lines", "bind_line_x").arg(lineRow.line.qHideIp) : text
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
                text: Lang.t("lines", "local_ports")
                color: Theme.text
                font { family: Theme.fontFamily; pixelSize: 15; bold: true }
            }
            Text {
                objectName: "portsSummary"
                text: Lang.t("lines", "x_y_use").arg(view.boundPortCount).arg(view.ports.length)
                color: Theme.textMuted
                font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
            }
            Item { Layout.fillWidth: true }
            // Programs can also take lines themselves through the transit service's extraction interface.
            Text {
                objectName: "apiAddress"
                text: Lang.t("lines", "api_x").arg(view.extractionAddress())
                color: Theme.textMuted
                elide: Text.ElideMiddle
                horizontalAlignment: Text.AlignRight
                // Gives way to the buttons where a language needs more room.
                Layout.fillWidth: true
                Layout.minimumWidth: 40
                Layout.maximumWidth: 260
                font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
            }
            DTNorButton {
                objectName: "copyApiAddressButton"
                text: Lang.t("lines", "copy")
                kind: "link"
                compact: true
                Accessible.name: Lang.t("lines", "copy_extraction_api_address")
                onClicked: {
                    clipboard.setText(view.extractionAddress())
                    notice.show(Lang.t("lines", "copied_x").arg(view.extractionAddress()), "info")
                }
            }
            DTNorButton {
                objectName: "refreshPortsButton"
                text: Lang.t("lines", "refresh")
                // The forward list is asked for afresh; its answer rebuilds the table (onQml_clearList).
                onClicked: Controller.getPortForwordList()
            }
            DTNorButton {
                objectName: "releaseAllButton"
                text: Lang.t("lines", "release_all")
                kind: "danger"
                enabled: view.boundPortCount > 0 && !view.pendingReleaseAll
                onClicked: releaseAllDialog.open()
            }
        }

        // The range of local ports, and this computer's own address to compare the exit addresses with.
        RowLayout {
            id: portRangeBar
            anchors { top: portsToolbar.bottom; topMargin: 8; left: parent.left; right: parent.right; leftMargin: 14; rightMargin: 14 }
            height: Theme.controlHeight
            spacing: 8
            FieldLabel { text: Lang.t("lines", "first_port") }
            DTLineEditNormal {
                id: startPortField
                objectName: "startPortField"
                Layout.preferredWidth: 90
                text: String(Controller.getStartPort())
                validator: IntValidator { bottom: 1024; top: 65535 }
                Accessible.name: Lang.t("lines", "first_port_range")
                onAccepted: applyRangeButton.clicked()
            }
            FieldLabel { text: Lang.t("lines", "ports") }
            DTLineEditNormal {
                id: portCountField
                objectName: "portCountField"
                Layout.preferredWidth: 70
                text: String(Controller.getPortNum())
                validator: IntValidator { bottom: 1; top: 1000 }
                Accessible.name: Lang.t("lines", "number_ports")
                onAccepted: applyRangeButton.clicked()
            }
            DTNorButton {
                id: applyRangeButton
                objectName: "applyRangeButton"
                text: Lang.t("lines", "apply")
                compact: true
                enabled: startPortField.acceptableInput && portCountField.acceptableInput
                         && parseInt(startPortField.text, 10) + parseInt(portCountField.text, 10) <= 65536
                Accessible.name: Lang.t("lines", "apply_port_range")
                onClicked: view.applyPortRange(parseInt(startPortField.text, 10), parseInt(portCountField.text, 10))
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "directAddress"
                visible: view.directAddress.length > 0
                text: Lang.t("lines", "computer_x").arg(view.directAddress)
                color: Theme.textMuted
                font { family: Theme.fontFamily; pixelSize: Theme.smallFontSize }
            }
        }

        TableViewlist {
            id: portTable
            objectName: "portTable"
            anchors { top: portRangeBar.bottom; topMargin: 10; left: parent.left; right: parent.right; bottom: parent.bottom }
            accessibleName: Lang.t("lines", "local_ports")
            columns: view.portColumns
            rows: view.ports
            stateText: Lang.t("lines", "local_ports_set_port")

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
                            secondaryText: portRow.used ? Lang.t("lines", "in_use") : Lang.t("lines", "free")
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
                        Accessible.name: Lang.t("lines", "copy_address_port_x").arg(portRow.port)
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
                    text: failed ? Lang.t("lines", "failed") : ms === undefined ? view.unknown : ms + " ms"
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
                            text: Lang.t("lines", "release")
                            enabled: view.pendingReleasePort === 0
                            Accessible.name: Lang.t("lines", "release_port_x").arg(portRow.port)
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
        title: Lang.t("lines", "bind_lines_every_port")
        message: Lang.t("lines", "first_x_listed_lines")
                 .arg(view.batchSize()).arg(Controller.getStartPort())
                 .arg(Controller.getStartPort() + Math.max(view.batchSize(), 1) - 1)
        acceptText: Lang.t("lines", "bind_all")
        onAccepted: view.startAllPortBatch()
    }

    CustomTipsForm {
        id: releaseAllDialog
        objectName: "releaseAllDialog"
        title: Lang.t("lines", "release_all_ports")
        message: Lang.t("lines", "every_bound_line_taken")
        acceptText: Lang.t("lines", "release_all")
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
                Accessible.name: Lang.t("lines", "dismiss")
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
