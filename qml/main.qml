import QtQuick 2.15
import QtQuick.Window 2.15

Window {
    visible: true
    width: 1100
    height: 720
    title: "Kavoli Proxy"
}
