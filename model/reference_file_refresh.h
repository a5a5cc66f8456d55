#pragma once

#include "store/data_paths.h"

#include <QJsonDocument>
#include <QString>

// The reference files the catalogue keeps current from the download host.
enum class ReferenceFile { Area, Isp, Postal, TimeZone };

struct ReferenceFileRow
{
    ReferenceFile file;
    const char *localName; // in the data folder, with a copy in the install folder's "config"
    const char *downloadName; // in the data folder, where the worker writes a fetched file
    int job; // worker job that writes the fetched bytes
    bool compareDigest; // skipped when the remote address names the local file's digest
};

// Decides which reference files to fetch and puts a fetched file in place of the local one. A fetched file
// replaces the good copy only when it arrived whole: the digest its address names (if any) matches, and
// its content is the file's kind of JSON. Anything else keeps the good copy and says why in the log.
class ReferenceFileRefresh
{
public:
    // Outcome of swapIn: whether the local file was replaced, and its new content when it was (ISP, postal
    // and time-zone tables; a new area file is read with AreaCatalogue::readAreaList, which is faster than
    // going through a document).
    struct Swap
    {
        bool replaced = false;
        QJsonDocument content;
        QString reason; // why it was not replaced
    };

    explicit ReferenceFileRefresh(const DataPaths &paths);

    static const ReferenceFileRow &row(ReferenceFile file);
    // The row whose worker job is `job`; null for other jobs.
    static const ReferenceFileRow *rowForJob(int job);

    QString localPath(ReferenceFile file) const;
    QString installCopyPath(ReferenceFile file) const;
    QString downloadPath(ReferenceFile file) const;

    // Whether `address` must be fetched: never for an empty address; for the area, ISP and postal files
    // not when the address's file name already carries the local file's digest.
    bool needsDownload(ReferenceFile file, const QString &address) const;

    // Checks the fetched copy of `file` (downloaded from `address`) and, when it is good, replaces the local
    // file and the install folder's copy with it and removes the fetched copy.
    Swap swapIn(ReferenceFile file, const QString &address) const;

    // The digest an address names: the lower-cased run of 32 hex digits in its file name, or empty.
    static QString digestNamedBy(const QString &address);

private:
    DataPaths m_paths;
};
