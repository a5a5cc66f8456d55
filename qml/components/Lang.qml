pragma Singleton
import QtQuick 2.15
import "../Config"

// The texts of the current language for every screen: Lang.t(uid, key), a text of the language file.
UiConfigDefault {}
