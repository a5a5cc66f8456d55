#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs a program (never through a shell), waits for it and answers its standard output cleaned up for
// one-column queries: the first word (the column title) removed wherever it occurs, carriage returns
// removed, white space collapsed. Empty when the program cannot start.
// timeoutMs < 0 waits without limit; a program still running at the time-out is killed.
QString runCommand(const QString &program, const QStringList &arguments, int timeoutMs = -1);

// The same for a fixed command text written in the code (never one built from outside values), split into
// program and arguments by the usual quoting rules.
QString runCommand(const QString &commandText, int timeoutMs = -1);

// The clean-up applied to a command's output, exposed for tests.
QString cleanCommandOutput(const QByteArray &output);
