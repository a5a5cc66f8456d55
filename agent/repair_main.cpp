// The repair tool: undoes what the diversion agent may have left behind. One argument names the action:
// "ressys" (rules, groups), "host" (the hosts file from the agent's backup), "flushdns" (the resolver cache).
#include "agent/divert_agent.h"
#include "agent/repair.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 1) {
        QTextStream(stderr) << "usage: Zezoraredura ressys|host|flushdns\n";
        return 2;
    }
    QString error;
    const repair::Result result = repair::run(arguments.first(), &error);
    if (result == repair::Result::UnknownAction) {
        QTextStream(stderr) << "unknown action: " << arguments.first() << '\n';
        return 2;
    }
    if (result == repair::Result::Failed) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    return 0;
}
