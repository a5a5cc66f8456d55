#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QSaveFile>
#include <QString>

#include <memory>

// Writes a downloaded installer and checks it before anything may start it. The file only appears at
// its path once it arrived whole: the reported total reached and, when the service states them, the
// size and the MD5 matching.
class UpdateDownload
{
public:
    enum class Outcome { Verified, Failed, UnknownSize, SizeMismatch, Md5Mismatch, WriteFailed };

    // Opens `path` for writing; the previous file stays until a verified download replaces it.
    bool start(const QString &path);
    bool isActive() const { return m_file != nullptr; }

    // Appends a chunk; `total` is the size the server announced (-1 when unknown).
    void append(const QByteArray &bytes, qint64 total);
    qint64 received() const { return m_received; }
    qint64 total() const { return m_total; }

    // Ends the download. `transportOk` is false when the connection failed; `expectedMd5` (hex) and
    // `expectedSize` (-1 for unknown) come from the update answer.
    Outcome finish(bool transportOk, const QString &expectedMd5, qint64 expectedSize);

    QString path() const { return m_path; }
    // MD5 (hex) of the last verified file; empty until one was verified.
    QString verifiedMd5() const { return m_verifiedMd5; }

    // Starts the verified file without a shell when it is still the file that was verified. `name` is
    // the file name the caller asks for; anything else than the downloaded file is refused.
    bool launch(const QString &name, QString *error = nullptr) const;

    static const char *describe(Outcome outcome);

private:
    std::unique_ptr<QSaveFile> m_file;
    QCryptographicHash m_hash { QCryptographicHash::Md5 };
    QString m_path;
    QString m_verifiedPath;
    QString m_verifiedMd5;
    qint64 m_received = 0;
    qint64 m_total = 0;
    bool m_writeFailed = false;
};
