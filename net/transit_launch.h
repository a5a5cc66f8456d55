#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// What the client hands the transit service when it starts it: as a program (six or eight arguments) or
// through the library's StartProxy entry (19 arguments).
struct TransitLaunch
{
    QString userName;
    QString password; // account password: the program's "-pwd="
    QString proxyPassword; // the library's password argument
    QString sessionId;
    int apiPort = 8890;
    int startPort = 0;
    int portCount = 0;
    QString localIp; // "" and "0.0.0.0" mean loopback
    QString reportPort; // the client's own datagram port; "" before the channel is bound
    QString apiBaseUrl;
    QString clientBaseUrl;
};

namespace transit_launch {

// File name of the transit program and the place of it and of its library, beside the client.
QString programName();
QString programPath(const QString &installFolder);
// Where the library may lie: beside the program, then in the lib folder next to the bin folder.
QStringList libraryPaths(const QString &installFolder);

QString intranetIp(const QString &localIp);
QString reportAddress(const TransitLaunch &launch);

// The child process's six arguments; the hidden start adds "-session=" and "-tcpport=".
QStringList childArguments(const TransitLaunch &launch);
QStringList hiddenStartArguments(const TransitLaunch &launch);

using StartProxyEntry = int64_t (*)(const char *, int, const char *, int, int, int, int, const char *, int,
    const char *, int, const char *, int, const char *, int, const char *, int, const char *, int);
// Calls the entry with Latin-1 copies of the texts and their lengths.
int64_t callStartProxy(StartProxyEntry entry, const TransitLaunch &launch);

} // namespace transit_launch
