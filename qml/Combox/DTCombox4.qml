import QtQuick 2.15
import Qt.Controller 1.0
import "../components"

// The country picker: the countries the account may use (the limit-country setting narrows them), with
// their flags, found by code or by name as the user types. Its value is the country code.
DTCombox {
    id: root

    label: Lang.t("controls", "country")
    placeholderText: Lang.t("controls", "any_country")

    // "[US] United States" -> "United States"
    function plainName(info) { return info.qName.replace(/^\[[^\]]*\]\s*/, "") }

    search: function (key) {
        var wanted = key.toLowerCase()
        var front = []
        var rest = []
        var countries = Controller.getCountryInfo("")
        for (var i = 0; i < countries.length; ++i) {
            var info = countries[i]
            var code = info.qCode.toLowerCase()
            var name = plainName(info).toLowerCase()
            var entry = { text: info.qName, value: info.qCode, icon: info.qPath }
            if (code.indexOf(wanted) === 0 || name.indexOf(wanted) === 0)
                front.push(entry)
            else if (code.indexOf(wanted) >= 0 || name.indexOf(wanted) >= 0)
                rest.push(entry)
        }
        return front.concat(rest)
    }
}
