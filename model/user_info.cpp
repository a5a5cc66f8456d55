#include "model/user_info.h"

#include <QQmlEngine>

UserInfo *UserInfo::instance()
{
    // Never destroyed: the QML engine and late requests may still read it during shutdown.
    static UserInfo *const info = [] {
        auto *created = new UserInfo;
        QQmlEngine::setObjectOwnership(created, QQmlEngine::CppOwnership);
        return created;
    }();
    return info;
}

void UserInfo::clearSession()
{
    m_userName.clear();
    m_password.clear();
    m_sessionId.clear();
    m_uid = 0;
}
