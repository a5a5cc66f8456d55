// The diversion agent: started by the client with its 18 launch arguments (see agent/README.md).
#include "agent/agent_config.h"
#include "agent/divert_agent.h"

#include "store/deployment.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    AgentConfig config;
    QString error;
    if (!agent_config::parse(app.arguments().mid(1), Deployment::instance().agentToken(), config, &error)) {
        qWarning("KavoliDivert: %s", qPrintable(error));
        return 2;
    }
    DivertAgent agent(config);
    if (!agent.start())
        return 1;
    return app.exec();
}
