// Changes one value of an INI store over and over until it is killed: a client saving its settings when
// the machine or the user ends it.
#include "store/ini_store.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KavoliS5Proxy"));
    IniStore store(app.arguments().value(1));
    for (qint64 i = 0;; ++i)
        store.write(QStringLiteral("AutoProxy"), QStringLiteral("delay_start"), QString::number(i));
}
