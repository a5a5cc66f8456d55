pragma Singleton
import QtQuick 2.15
import Qt.Controller 1.0

// The service's language list as the screens show it, and the language in use. Controller announces a
// file to load (qml_choice_language); the texts switch once it is loaded.
QtObject {
    id: state
    property var entries: []
    property string currentName: ""
    property string currentFlag: ""
    property bool asked: false

    function ensureList() {
        if (!asked || entries.length === 0) {
            asked = true
            Controller.searchLanguageList()
        }
    }
    function choose(name) {
        Controller.sendOperateLog("language", name)
        Controller.choiceLanguageList(name)
    }

    property Connections controller: Connections {
        target: Controller
        function onQml_language_showlist(name, img) {
            var list = state.entries.filter(function (e) { return e.name !== name })
            // Keep the service's order: a repeated entry replaces itself in place.
            var at = state.entries.findIndex(function (e) { return e.name === name })
            var entry = { name: name, flag: img }
            if (at < 0)
                list.push(entry)
            else
                list.splice(at, 0, entry)
            state.entries = list
        }
        function onQml_languageshow(name, path) {
            state.currentName = name
            state.currentFlag = path
        }
        function onQml_choice_language(path) { Lang.load(path) }
    }
}
