/*
 * Registers the C++ classes the screens use with QML: three process-wide singletons handed out
 * under C++ ownership, and the rest as creatable types under their module URIs, all at version
 * 1.0.
 */
#include "app/startup.h"

#include "controller/controller.h"
#include "model/update_info.h"
#include "model/user_info.h"
#include "ui/activity_list.h"
#include "ui/clipboard.h"
#include "ui/frameless_window.h"
#include "ui/my_action.h"
#include "ui/my_menu.h"
#include "ui/my_separator.h"
#include "ui/system_tray_icon.h"
#include "ui/ui_config.h"

#include <QQmlEngine>

namespace startup {
namespace {

// Singletons live for the whole process; QML only borrows them.
template<typename T> QObject *borrowed(T *object)
{
    // CppOwnership keeps the QML engine from deleting the object when it collects it, so the
    // instance stays valid for C++ callers.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

} // namespace

// In the order the screens' modules are listed.
void registerQmlTypes()
{
    // Each provider returns the existing instance rather than a new object, so QML and C++ share
    // one state.
    qmlRegisterSingletonType<Controller>("Qt.Controller", 1, 0, "Controller",
        [](QQmlEngine *, QJSEngine *) { return borrowed(Controller::getInstance()); });
    qmlRegisterSingletonType<UserInfo>("Qt.UserInfo", 1, 0, "UserInfo",
        [](QQmlEngine *, QJSEngine *) { return borrowed(UserInfo::instance()); });
    qmlRegisterSingletonType<UpdateInfo>("Qt.UpdateInfo", 1, 0, "UpdateInfo",
        [](QQmlEngine *, QJSEngine *) { return borrowed(UpdateInfo::instance()); });
    qmlRegisterType<FramelessWindow>("Qt.qWindow", 1, 0, "FramelessWindow");
    qmlRegisterType<Clipboard>("Qt.Clipboard", 1, 0, "Clipboard");
    // Four tray and menu types share the Nb.utility module.
    qmlRegisterType<SystemTrayIcon>("Nb.utility", 1, 0, "SystemTrayIcon");
    qmlRegisterType<MyMenu>("Nb.utility", 1, 0, "MyMenu");
    qmlRegisterType<MyAction>("Nb.utility", 1, 0, "MyAction");
    qmlRegisterType<MySeparator>("Nb.utility", 1, 0, "MySeparator");
    qmlRegisterType<ActivityList>("kw.ActivityList", 1, 0, "ActivityList");
    qmlRegisterType<UiConfig>("kw.UiConfig", 1, 0, "UiConfig");
}

} // namespace startup
