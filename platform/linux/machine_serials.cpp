#include "platform/platform.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace platform {

namespace {

QString readTrimmed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.read(4096)).trimmed();
}

QString productUuid(const QString &root)
{
    const QString uuid = readTrimmed(root + "/sys/class/dmi/id/product_uuid");
    if (!uuid.isEmpty())
        return uuid;
    return readTrimmed(root + "/etc/machine-id");
}

// Physical disks only: virtual block devices (loop, ram, zram, dm) have no "device" link.
QString firstDiskSerial(const QString &root)
{
    QDir blocks(root + "/sys/block");
    QStringList names = blocks.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : qAsConst(names)) {
        const QString dev = blocks.filePath(name);
        if (!QFileInfo::exists(dev + "/device"))
            continue;
        QString serial = readTrimmed(dev + "/device/serial");
        if (serial.isEmpty()) {
            // udev keeps the serial it read from the disk under the device's major:minor.
            QFile data(root + "/run/udev/data/b" + readTrimmed(dev + "/dev"));
            if (data.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : data.readAll().split('\n')) {
                    if (line.startsWith("E:ID_SERIAL_SHORT="))
                        serial = QString::fromLocal8Bit(line.mid(18)).trimmed();
                }
            }
        }
        return serial;
    }
    return {};
}

// One SMBIOS "memory device" (type 17) structure: the serial is the string numbered at offset 0x18.
QString memoryDeviceSerial(const QByteArray &raw)
{
    constexpr int kSerialOffset = 0x18;
    if (raw.size() < 2)
        return {};
    const int formattedLength = static_cast<unsigned char>(raw.at(1));
    if (formattedLength <= kSerialOffset || raw.size() < formattedLength)
        return {};
    const int index = static_cast<unsigned char>(raw.at(kSerialOffset));
    if (index == 0)
        return {};
    const QList<QByteArray> strings = raw.mid(formattedLength).split('\0');
    if (index > strings.size())
        return {};
    return QString::fromLatin1(strings.at(index - 1)).trimmed();
}

QStringList memorySerials(const QString &root)
{
    QDir entries(root + "/sys/firmware/dmi/entries");
    QStringList names = entries.entryList({ "17-*" }, QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(),
        [](const QString &a, const QString &b) { return a.midRef(3).toInt() < b.midRef(3).toInt(); });
    QStringList serials;
    for (const QString &name : qAsConst(names)) {
        QFile raw(entries.filePath(name) + "/raw");
        if (!raw.open(QIODevice::ReadOnly))
            continue;
        const QString serial = memoryDeviceSerial(raw.read(65536));
        if (!serial.isEmpty())
            serials.append(serial);
    }
    return serials;
}

} // namespace

MachineSerials machineSerialsUnder(const QString &root)
{
    MachineSerials serials;
    serials.productUuid = productUuid(root);
    serials.boardSerial = readTrimmed(root + "/sys/class/dmi/id/board_serial");
    serials.diskSerial = firstDiskSerial(root);
    serials.memorySerials = memorySerials(root);
    return serials;
}

MachineSerials machineSerials()
{
    return machineSerialsUnder(QString());
}

} // namespace platform
