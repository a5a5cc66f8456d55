#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Firefox profile files the client prepares, and the window sizes it offers.
namespace browser_profiles {

// Profile folders directly below root whose name contains "release", as absolute paths. Files and
// symbolic links are skipped, so a profile always lies inside root.
QStringList releaseProfiles(const QString &root);

// The preference that switches WebRTC off, as it is appended to "prefs.js".
QByteArray webRtcOffPreference();
// Appends that preference to the profile's "prefs.js" (again on every call), on a line of its own. The file
// is replaced as a whole, so a failed write leaves the old one. False when the profile holds no regular
// "prefs.js" or it cannot be written.
bool appendWebRtcOff(const QString &profile);

// Sets the main window's size and position in the profile's "xulstore.json"; the other entries of the file
// are kept. False when the profile holds no regular "xulstore.json" or it cannot be written (the old one
// stays).
bool writeWindowSize(const QString &profile, const QString &width, const QString &height);
// The content of "xulstore.json" after writeWindowSize, given its content before (compact JSON).
QByteArray withWindowSize(const QByteArray &xulstore, const QString &width, const QString &height);

// The window sizes offered, "Default" first.
QStringList resolutionList();
// Width and height for an entry of the list: "Default" keeps the given ones, an empty choice gives
// 1024 x 768, "W x H" gives W and H.
void applyResolution(const QString &choice, QString *width, QString *height);

} // namespace browser_profiles
