/*
 * Checks that machineSerialsUnder reads the product UUID, board serial, disk serial and
 * memory-module serials from a fake root tree built in a temporary directory, and that
 * machineSerials works on the running host. Each test writes only the files it needs through
 * write, and memoryDevice builds the raw firmware entries that the memory readout parses. The
 * cases cover the preferred sources, the fallbacks to the machine id and to udev data, a truncated
 * entry, and an empty tree giving empty values.
 */
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestMachineSerials : public QObject
{
    Q_OBJECT

private slots:
    void readsDmiDiskAndMemory();
    void fallsBackToMachineIdAndUdev();
    void emptyTreeGivesEmptyValues();
    void realMachineDoesNotFail();

private:
    // Creates any missing parent folders first, because QFile does not create directories when
    // opening for writing.
    static void write(const QString &path, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    // An SMBIOS type 17 structure whose serial is string number 2.
    static QByteArray memoryDevice(const QByteArray &serial)
    {
        // The formatted area is 0x28 bytes: byte 0 holds the structure type, byte 1 its length,
        // and offset 0x18 holds the number of the serial string.
        QByteArray formatted(0x28, '\0');
        formatted[0] = 17;
        formatted[1] = 0x28;
        formatted[0x18] = 2;
        // The strings follow the formatted area, each ending in a NUL, and one more NUL ends the
        // set; Manufacturer is string 1, so the serial is string 2.
        return formatted + "Manufacturer" + '\0' + serial + '\0' + '\0';
    }
};

void TestMachineSerials::readsDmiDiskAndMemory()
{
    QTemporaryDir root;
    write(root.filePath("sys/class/dmi/id/product_uuid"), "4c4c4544-0042-3510-8052-b4c04f4b4e32\n");
    // A DMI UUID is present, so this machine id must not be used.
    write(root.filePath("etc/machine-id"), "ignored\n");
    write(root.filePath("sys/class/dmi/id/board_serial"), "/7XYZ123/CN1234/\n");
    QDir().mkpath(root.filePath("sys/block/loop0")); // virtual: no device link
    // The spaces around the value check trimming; sda is present as well, yet the nvme serial is
    // the expected result.
    write(root.filePath("sys/block/nvme0n1/device/serial"), "  S4EWNX0N123456  \n");
    write(root.filePath("sys/block/sda/device/serial"), "LATER\n");
    // Entry 17-10 is written before 17-2, yet FIRST must come first: order follows the entry
    // number as a number, since a text sort would put 17-10 ahead of 17-2.
    write(root.filePath("sys/firmware/dmi/entries/17-10/raw"), memoryDevice("SECOND"));
    write(root.filePath("sys/firmware/dmi/entries/17-2/raw"), memoryDevice("FIRST"));

    const platform::MachineSerials s = platform::machineSerialsUnder(root.path());
    QCOMPARE(s.productUuid, QStringLiteral("4c4c4544-0042-3510-8052-b4c04f4b4e32"));
    QCOMPARE(s.boardSerial, QStringLiteral("/7XYZ123/CN1234/"));
    QCOMPARE(s.diskSerial, QStringLiteral("S4EWNX0N123456"));
    QCOMPARE(s.memorySerials, (QStringList { "FIRST", "SECOND" }));
}

void TestMachineSerials::fallsBackToMachineIdAndUdev()
{
    QTemporaryDir root;
    write(root.filePath("etc/machine-id"), "0123456789abcdef0123456789abcdef\n");
    // No device/serial file exists, so the disk serial has to come from the udev record named
    // after the device number, 8:0 giving b8:0.
    write(root.filePath("sys/block/sda/dev"), "8:0\n");
    QDir().mkpath(root.filePath("sys/block/sda/device"));
    // Both ID_SERIAL and ID_SERIAL_SHORT are present; the short form is the expected one.
    write(root.filePath("run/udev/data/b8:0"),
        "S:disk/by-id/x\nE:ID_SERIAL=Disk_WD123\nE:ID_SERIAL_SHORT=WD123\n");
    // Four bytes are shorter than the formatted area; this must give no memory serial rather than
    // a read past the end.
    write(root.filePath("sys/firmware/dmi/entries/17-0/raw"), QByteArray(4, '\0')); // truncated structure

    const platform::MachineSerials s = platform::machineSerialsUnder(root.path());
    QCOMPARE(s.productUuid, QStringLiteral("0123456789abcdef0123456789abcdef"));
    QCOMPARE(s.diskSerial, QStringLiteral("WD123"));
    QVERIFY(s.boardSerial.isEmpty());
    QVERIFY(s.memorySerials.isEmpty());
}

void TestMachineSerials::emptyTreeGivesEmptyValues()
{
    QTemporaryDir root;
    const platform::MachineSerials s = platform::machineSerialsUnder(root.path());
    QVERIFY(s.productUuid.isEmpty());
    QVERIFY(s.boardSerial.isEmpty());
    QVERIFY(s.diskSerial.isEmpty());
    QVERIFY(s.memorySerials.isEmpty());
}

void TestMachineSerials::realMachineDoesNotFail()
{
    // Every Linux system has at least a machine id or a DMI UUID.
    QVERIFY(!platform::machineSerials().productUuid.isEmpty());
}

QTEST_APPLESS_MAIN(TestMachineSerials)
#include "tst_machine_serials.moc"
