pragma Singleton
import QtQuick 2.15

// Screens ask the main window to open a sheet by its resource path ("qrc:/Register.qml"); the main window
// loads it on demand.
QtObject {
    signal openRequested(string url, var properties)
    function open(url, properties) { openRequested(url, properties || {}) }
}
