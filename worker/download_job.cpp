#include "worker/download_job.h"

namespace {

struct DownloadRow
{
    const char *pathPart; // contained in the save path
    bool underDataFolder; // pathPart is a folder of the data folder
    int job;
};

// Tested in this order: "time_zone.json" also matches the time-zone file's download target.
const DownloadRow kRows[] = {
    { "staticArealist.json", false, 3 },
    { "staticIsp.json", false, 4 },
    { "time_zone.json", false, 7 },
    { "staticPostal.json", false, 8 },
    { "language", false, 9 },
    { "/icon/", true, 9 },
    { "/countryFlag/", true, 13 },
};

} // namespace

int downloadJobForPath(const QString &savePath, const QString &dataFolder)
{
    for (const DownloadRow &row : kRows) {
        const QString part
            = row.underDataFolder ? dataFolder + QLatin1String(row.pathPart) : QLatin1String(row.pathPart);
        if (savePath.contains(part))
            return row.job;
    }
    return 0;
}
