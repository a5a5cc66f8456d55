#include "net/local_addresses.h"

#include <QtTest>

class TestLocalAddresses : public QObject
{
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
};

void TestLocalAddresses::choice_data()
{
    QTest::addColumn<QStringList>("adapters");
    QTest::addColumn<QString>("apiIp");
    QTest::addColumn<QString>("localIp");
    QTest::addColumn<QStringList>("list");

    QTest::newRow("no adapters") << QStringList {} << "127.0.0.1"
                                 << "127.0.0.1" << QStringList { "127.0.0.1", "127.0.0.1" };
    QTest::newRow("only 0.0.0.0") << QStringList { "0.0.0.0" } << "127.0.0.1"
                                  << "127.0.0.1" << QStringList { "127.0.0.1", "127.0.0.1" };
    QTest::newRow("loopback ignored") << QStringList { "127.0.0.1", "192.168.1.5" } << "192.168.1.5"
                                      << "192.168.1.5" << QStringList { "192.168.1.5", "127.0.0.1" };
    QTest::newRow("last usable adapter wins")
        << QStringList { "10.0.0.2", "0.0.0.0", "192.168.1.5", "127.0.0.1" } << "192.168.1.5"
        << "192.168.1.5" << QStringList { "192.168.1.5", "127.0.0.1", "10.0.0.2" };
}

void TestLocalAddresses::choice()
{
    QFETCH(QStringList, adapters);
    QFETCH(QString, apiIp);
    QFETCH(QString, localIp);
    QFETCH(QStringList, list);
    QCOMPARE(local_addresses::apiIp(adapters), apiIp);
    QCOMPARE(local_addresses::localIp(adapters), localIp);
    // localIpList is given the chosen address rather than choosing again.
    QCOMPARE(local_addresses::localIpList(localIp, adapters), list);
}

QTEST_APPLESS_MAIN(TestLocalAddresses)
#include "tst_local_addresses.moc"
