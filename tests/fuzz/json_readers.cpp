// Data files and the settings file are read from disk where anything may have happened to them.
#include "store/data_files.h"
#include "store/settings_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    store::parseJsonData(input, true);
    store::parseJsonData(input, false);
    static const SettingsFile settings(DataPaths(QStringLiteral("/nonexistent"), QString()), "m3Kp8vR2tW5s");
    bool isObject = false;
    const SettingsData parsed = settings.parse(input, SettingsData(), &isObject);
    settings.serialize(parsed);
    return 0;
}
