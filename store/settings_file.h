#pragma once

#include "store/data_paths.h"

#include <QByteArray>
#include <QString>

// The user's settings as kept in "proxy.json".
struct SettingsData
{
    QString username;
    QString password; // plain here; scrambled in the file
    QString email;
    QString version;
    QString showVersion;
    int portNum = 30;
    int startPort = 10000;
    QString sessionid;
    QString limitCountry;
    qint64 uid = 0;
    bool autoclear = false;
    bool clearchrome = false;
    bool clearie = false;
    bool clearedge = false;
    bool clearfirefox = false;
    bool autoCloseProgram = false;
    bool autoChangeTimeZone = false;
    bool autoRunApp = false;
    bool autoDisableWebRtc = false;
    QString startopen; // "1" when the start-up entry exists, else "0"
};

// The settings file "proxy.json" in the data folder: one compact JSON object in which only the password is
// scrambled (with the file key). Knows nothing of the Controller: it takes and returns SettingsData.
class SettingsFile
{
public:
    struct ReadResult
    {
        bool opened = false; // false: missing or unreadable, settings unchanged
        bool applied = false; // false when the file held no JSON object
        bool passwordLost = false; // scrambled with another key or damaged: read as empty
        SettingsData settings;
    };
    struct SaveResult
    {
        bool ok = false;
        QString error;
    };

    explicit SettingsFile(const DataPaths &paths);
    SettingsFile(const DataPaths &paths, const QByteArray &fileKey);

    QString path() const { return m_paths.settingsFile(); }

    // current with the file's values applied (ports out of range keep the current ones); also makes sure the
    // per-user folder exists.
    ReadResult read(const SettingsData &current) const;
    // Replaces the file atomically (owner read/write only) and removes the old copy in the install folder.
    // Port values out of range are written as the defaults.
    SaveResult save(const SettingsData &settings) const;

    // current with the values of a file's bytes applied; *isObject tells whether they held a JSON object,
    // *passwordIntact whether its password unscrambled whole with the file key (else it reads as empty).
    SettingsData parse(const QByteArray &bytes, const SettingsData &current, bool *isObject = nullptr,
        bool *passwordIntact = nullptr) const;
    QByteArray serialize(const SettingsData &settings) const;
    // Signed out: no user name, password, session id or uid; everything else kept.
    static SettingsData loggedOut(SettingsData settings);

private:
    // A file that holds no JSON object is set aside as proxy.json.damaged before a save replaces it.
    bool keepIfDamaged() const;
    QString readPassword(const QString &scrambled, bool *intact) const;

    DataPaths m_paths;
    QByteArray m_fileKey;
};
