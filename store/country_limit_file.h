#pragma once

#include <QString>

// The limit-country text, stored as raw UTF-8 in the install folder's "config/countrylimit.ini".
class CountryLimitFile
{
public:
    explicit CountryLimitFile(const QString &path);

    // Replaces the file atomically, creating its folder.
    bool save(const QString &countryinfo);
    // The whole file as UTF-8; "" when it cannot be read.
    QString read() const;

private:
    QString m_path;
};
