import QtQuick 2.15
import Qt.Controller 1.0
import "components"

// Work of the signed-in session that no single screen asks for: the reference files and the proxy domain
// once the service's configuration is in, the service's verdict on this computer's address, a line for
// the program proxy's port, the user's programs around the program proxy, and what the client tidies
// before it ends.
QtObject {
    id: session

    // Tells the user something the session found (a text for the tips sheet).
    signal tipRequested(string message)

    // The program proxy's port waits for a line: extracting one, or binding it.
    property bool programLineBusy: false
    // "address (country)" of the line on the program proxy's port; "" while it has none.
    property string programLine: ""
    property bool programRunning: Controller.getProgramStatus() === 2

    // The criteria the lines page keeps; an empty one means any, as on that page.
    function savedCriteria() {
        var criteria = { country: "", state: "", city: "", zip: "", isp: "" }
        try {
            var kept = JSON.parse(Controller.readconfigdata("LineSearch", "criteria"))
            for (var key in criteria) {
                if (kept && kept[key] && typeof kept[key].value === "string")
                    criteria[key] = kept[key].value
            }
        } catch (e) {
            // nothing kept yet: any area
        }
        return criteria
    }

    // A fresh line for the program proxy's port: one not bound before if the last extraction left one,
    // else a small extraction of its own. The user did not ask the lines page for it, so a refusal is
    // reported here and not there.
    function requestProgramLine() {
        if (programLineBusy || !programRunning)
            return
        programLineBusy = true
        // Only the automatic mode may claim the binding's answer.
        Controller.setIsTodayPort(false)
        Controller.setIsFavoritePort(false)
        Controller.setIsAllPortProxy(false)
        Controller.setIsAutoProxy(true)
        if (Controller.getHistoryLineSize() > 0) {
            Controller.setAutoProxyPortSession()
            return
        }
        var c = savedCriteria()
        Controller.setIsTimer_to_getline(true)
        Controller.getLineList(c.country, c.state, c.city, c.zip, c.isp, "", "", 5)
    }

    function endProgramLine(problem) {
        programLineBusy = false
        Controller.setIsAutoProxy(false)
        Controller.setIsTimer_to_getline(false)
        if (problem.length > 0)
            tipRequested(problem)
    }

    // The service's reference files change now and then; each is fetched only when its address names
    // another file than the one at hand.
    function refreshReferenceFiles() {
        Controller.downLoadArealistfile()
        Controller.downLoadIsplistfile()
        Controller.downLoadZiplistfile()
        Controller.downLoadTimeZonefile()
    }

    // Before the client ends, the programs the program proxy diverted end with it when the user chose so:
    // without the agent they would go on unproxied. On this thread: nothing would wait for a worker.
    function beforeExit() {
        if (programRunning && Controller.getAutoCloseProgram())
            Controller.dealkillProgramExe()
    }

    property Connections controllerEvents: Connections {
        target: Controller

        function onLoginStatus(status, message, popupTime) {
            if (status)
                Controller.checkIp()
        }
        function onLoginOutStatus(status, message) { session.programLine = "" }
        function onGetConfigStatus(status, message) {
            if (!status)
                return
            Controller.setS5domain(Controller.getS5_domain())
            session.refreshReferenceFiles()
        }
        // The service may refuse this computer's address (a region it does not serve); it says why.
        function onCheckIpStatus(status, ip, message, tips_t, showTip) {
            if (!status && showTip)
                session.tipRequested(tips_t.length > 0 ? tips_t : message)
        }

        function onProxyClientMessage(m_type, status, message) {
            if (m_type === 4) {
                session.programRunning = true
                // Program proxy running: its port needs a line, and the user's programs start again
                // through it when the user chose so.
                if (session.programLine.length === 0)
                    session.requestProgramLine()
                if (Controller.getAutoCloseProgram())
                    Controller.startThread(5)
            } else if (m_type === 15) {
                if (Controller.getAutoStartApp())
                    Controller.startThread(6)
            } else if (m_type === 3 && message.length === 0) {
                // The diversion agent ended: nothing is diverted any more.
                Controller.setProgramStatus(0)
                Controller.setIsStopProgramProxy(false)
                session.programRunning = false
                session.programLine = ""
                if (session.programLineBusy)
                    session.endProgramLine("")
            } else if (m_type === 10) {
                session.programRunning = false
                session.programLine = ""
            } else if (m_type === 1 && session.programLineBusy && Controller.getIsAutoProxy()) {
                Controller.setIsTimer_to_getline(false)
                if (status)
                    Controller.setAutoProxyPortSession()
                else
                    session.endProgramLine(message.length > 0 ? message : Lang.t("session", "no_program_line"))
            }
        }
        function onGetLineListStatus(status, message) {
            if (!status && message === "first" && session.programLineBusy)
                session.endProgramLine(Lang.t("session", "no_program_line"))
        }
        function onGetLineListTimeout() {
            if (session.programLineBusy)
                session.endProgramLine(Lang.t("common", "timeout"))
        }
        // Type 4: the automatic mode has no line left to bind.
        function onSetPutLotPortEnd(ip, port, number, type, success) {
            if (type === 4 && session.programLineBusy)
                session.endProgramLine(Lang.t("session", "no_program_line"))
        }
        function onSetAutoProxysession(status, message) {
            if (session.programLineBusy)
                session.endProgramLine("")
        }
        function onSetlocalProxyAndProxyInfo(localproxy, proxyInfo) { session.programLine = proxyInfo }
        function onSetPortSessionStatus(status, message) {
            if (!status && session.programLineBusy && Controller.getIsAutoProxy())
                session.endProgramLine(message.length > 0 ? message : Lang.t("session", "no_program_line"))
        }
        function onSetPortSessionTimeout() {
            if (session.programLineBusy && Controller.getIsAutoProxy())
                session.endProgramLine(Lang.t("common", "timeout"))
        }
    }
}
