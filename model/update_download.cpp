/*
 * Writes a downloaded installer to disk while hashing it, decides at the end whether it arrived
 * whole, and only then lets it be launched. start opens a QSaveFile, append feeds each chunk to
 * the file and the MD5 together, finish compares sizes and hash and either commits or discards the
 * file, and launch hashes the committed file again before running it. Only a Verified finish
 * records the path and hash that launch needs.
 */
#include "model/update_download.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

static QString md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

bool UpdateDownload::start(const QString &path)
{
    // Creates the target folder first; QSaveFile writes to a temporary file and replaces path only
    // on commit.
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_file = std::make_unique<QSaveFile>(path);
    m_path = path;
    m_received = 0;
    m_total = 0;
    m_writeFailed = false;
    m_hash.reset();
    // On failure no file is held, so append ignores chunks and finish reports Failed.
    if (!m_file->open(QIODevice::WriteOnly)) {
        m_file.reset();
        return false;
    }
    return true;
}

void UpdateDownload::append(const QByteArray &bytes, qint64 total)
{
    // The total is taken from every call, even one with no bytes, so the last reported total
    // counts.
    m_total = total;
    if (!m_file || bytes.isEmpty())
        return;
    // A short write only marks the failure; the chunk is still hashed and counted, and finish then
    // reports WriteFailed.
    if (m_file->write(bytes) != bytes.size())
        m_writeFailed = true;
    m_hash.addData(bytes);
    m_received += bytes.size();
}

UpdateDownload::Outcome UpdateDownload::finish(
    bool transportOk, const QString &expectedMd5, qint64 expectedSize)
{
    if (!m_file)
        return Outcome::Failed;
    // Moved out, so a second finish without a new start returns Failed.
    std::unique_ptr<QSaveFile> file = std::move(m_file);
    Outcome outcome = Outcome::Verified;
    // The first failing check decides: transfer, then write, then unknown size, then size.
    // Receiving 1000 of a total of 1000 with expectedSize 1200 gives SizeMismatch; a negative
    // expectedSize skips that comparison.
    if (!transportOk)
        outcome = Outcome::Failed;
    else if (m_writeFailed)
        outcome = Outcome::WriteFailed;
    else if (m_total <= 0)
        outcome = Outcome::UnknownSize;
    else if (m_received != m_total || (expectedSize >= 0 && m_received != expectedSize))
        outcome = Outcome::SizeMismatch;
    const QString md5 = QString::fromLatin1(m_hash.result().toHex());
    // The MD5 is only compared when every other check passed and an expected value was given.
    if (outcome == Outcome::Verified && !expectedMd5.isEmpty()
        && md5.compare(expectedMd5, Qt::CaseInsensitive) != 0)
        outcome = Outcome::Md5Mismatch;
    if (outcome != Outcome::Verified) {
        // Drops the temporary file, leaving whatever was at path before.
        file->cancelWriting();
        return outcome;
    }
    if (!file->commit())
        return Outcome::WriteFailed;
    m_verifiedPath = m_path;
    m_verifiedMd5 = md5;
    return Outcome::Verified;
}

bool UpdateDownload::launch(const QString &name, QString *error) const
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (m_verifiedPath.isEmpty())
        return fail(QStringLiteral("no verified download"));
    if (name != QFileInfo(m_verifiedPath).fileName())
        return fail(QStringLiteral("not the downloaded installer"));
    // Hashes the file on disk again; md5Of gives an empty string when it cannot read the file,
    // which also fails this check.
    if (md5Of(m_verifiedPath) != m_verifiedMd5)
        return fail(QStringLiteral("installer changed since it was verified"));
    // Adds owner read and execute bits so the installer can run.
    QFile::setPermissions(
        m_verifiedPath, QFile::permissions(m_verifiedPath) | QFile::ExeOwner | QFile::ReadOwner);
    // Runs detached with no arguments, in the installer's own folder.
    if (!QProcess::startDetached(m_verifiedPath, {}, QFileInfo(m_verifiedPath).absolutePath()))
        return fail(QStringLiteral("could not start"));
    return true;
}

const char *UpdateDownload::describe(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Verified:
        return "verified";
    case Outcome::Failed:
        return "transfer failed";
    case Outcome::UnknownSize:
        return "server gave no size";
    case Outcome::SizeMismatch:
        return "size does not match";
    case Outcome::Md5Mismatch:
        return "MD5 does not match";
    case Outcome::WriteFailed:
        return "could not write the file";
    }
    // Reached only for a value outside the listed outcomes.
    return "";
}
