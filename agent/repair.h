#pragma once

#include <QString>

// The repair tool's actions, each without a shell.
namespace repair {

enum class Result { Done, Failed, UnknownAction };

// Where the agent keeps the hosts file as it found it, when it ever changes it.
QString hostsBackup();

Result run(const QString &action, QString *error);

} // namespace repair
