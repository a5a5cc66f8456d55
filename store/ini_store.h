#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QSettings;

struct IniEntry
{
    QString group;
    QString key;
    QString value;
};

// A QSettings INI file (codec UTF-8) read and written one value at a time under the key
// "/" + group + "/" + key. Used for the INI store "tmp/config.ini" and the install marker. Each call opens
// the file afresh and writes through at once, so other readers of the file see a change immediately.
class IniStore
{
public:
    explicit IniStore(const QString &path);

    QString path() const { return m_path; }
    // "" when absent or when the file cannot be read.
    QString read(const QString &group, const QString &key) const;
    // False when the file cannot be written; the previous file is then left as it was.
    bool write(const QString &group, const QString &key, const QString &value);
    // Several values in one change of the file: all of them are written, or none.
    bool write(const QVector<IniEntry> &entries);
    // Values of every key of group (keys of groups below it excluded), in key order.
    QStringList groupValues(const QString &group) const;
    // Removes every key of group and nothing else.
    bool removeGroup(const QString &group);

private:
    bool update(const char *operation, const std::function<void(QSettings &)> &change);

    QString m_path;
};
