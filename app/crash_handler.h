#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Crash reports.
//
// At a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) the crashing process writes the dump file
// data folder + "/tmp/crash.dmp" (mode 0600, replaced at each crash), starts a fresh copy of the client as
//     KavoliProxy --crash-report [switches] <code> <address>
// and ends with the signal. The switches are those of the crashed run that the report needs ("--test",
// "--version"). That copy shows "Program Crashes" with the code and address, and hands the dump
// to the upload (Controller::checkCrashFile) while the box is open.
//
// The code is the Windows exception code the screens and the service know, in lowercase hexadecimal:
// c0000005 (SIGSEGV), c0000006 (SIGBUS), c000001d (SIGILL), c0000094 (SIGFPE), c0000409 (SIGABRT). The
// address is the faulting instruction's, in lowercase hexadecimal without prefix.
//
// Dump format, plain text, one "name: value" per line (numbers decimal, addresses 0x-prefixed hex):
//     KAVOLI-CRASH 1
//     signal: 11
//     code: c0000005
//     address: 0x55d0c0ffee00        faulting instruction
//     fault_address: 0x0             memory address the access was made to (SIGSEGV, SIGBUS)
//     si_code: 1
//     pid: 1234
//     tid: 1234
//     registers:
//     rip: 0x...                     (x86-64: rip rsp rbp rax ... r15 eflags; aarch64: pc sp x0 ... x30)
//     backtrace:
//     /path/to/binary(+0x1234)[0x55d0c0ffee00]   one frame per line, innermost first
//     end
// A dump without the final "end" line was cut short by a second fault.

// The switch that turns a process into the crash report of an earlier one.
inline constexpr char kCrashReportSwitch[] = "--crash-report";

// Installs the fatal-signal handler for this process (step 15 of the start). dumpPath's folder must exist.
bool installCrashFilter(const QString &dumpPath, const QString &clientProgram, const QStringList &switches);

// Writes through a null pointer: the fault "--crash" asks for.
void raiseAccessFault();

// The box's rich text for an error code and address.
QString crashReportText(const QString &code, const QString &address);

// Shows the modal "Program Crashes" box; the event loop runs while it is open, and whileOpen is called from
// it once the box is up (the dump's upload). When autoCloseMs > 0 the box closes itself after that long
// (tests and unattended machines).
void showCrashReport(const QString &code, const QString &address, int autoCloseMs,
    const std::function<void()> &whileOpen = {});
// KAVOLI_CRASH_BOX_TIMEOUT_MS, or 0 (stay until the user closes it).
int crashReportAutoCloseMs();
