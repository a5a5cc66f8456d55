/*
 * Installs fatal-signal reporting through the platform layer and shows the crash box that a
 * relaunched report process opens; the box's timers are tied to its lifetime.
 */
#include "app/crash_handler.h"
#include "app/app_log.h"

#include "platform/platform.h"

#include <QDebug>
#include <QMessageBox>
#include <QTimer>

bool installCrashFilter(const QString &dumpPath, const QString &clientProgram, const QStringList &switches)
{
    platform::CrashHandlerSetup setup;
    setup.dumpPath = dumpPath;
    setup.reportProgram = clientProgram;
    // The report switch goes first so main routes the relaunched process to the crash report.
    setup.reportArgs = QStringList { QString::fromLatin1(kCrashReportSwitch) } + switches;
    const bool installed = platform::installCrashHandler(setup);
    if (!installed)
        qCWarning(lcApp) << "crash handler not installed for" << dumpPath;
    return installed;
}

void raiseAccessFault()
{
    // volatile keeps the write from being optimised away, so the fault does happen.
    volatile int *nowhere = nullptr;
    *nowhere = 0;
}

QString crashReportText(const QString &code, const QString &address)
{
    return QStringLiteral(
               "<FONT size=4><div><b>Sincere apologies for the errors that have occurred</b><br/></div>")
        + QStringLiteral("<div>Error Code：%1</div><div>Wrong Address: %2</div></FONT>").arg(code, address);
}

void showCrashReport(
    const QString &code, const QString &address, int autoCloseMs, const std::function<void()> &whileOpen)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Program Crashes"), crashReportText(code, address),
        QMessageBox::Ok);
    box.setTextFormat(Qt::RichText);
    // Both timers are parented to the box; the zero-delay one runs whileOpen once exec's loop
    // starts.
    if (autoCloseMs > 0)
        QTimer::singleShot(autoCloseMs, &box, &QMessageBox::accept);
    if (whileOpen)
        QTimer::singleShot(0, &box, whileOpen);
    qCDebug(lcApp) << "crash report shown, code" << code << "address" << address;
    box.exec();
    qCDebug(lcApp) << "crash report closed";
}

int crashReportAutoCloseMs()
{
    // Unset or non-numeric values give 0, so the box stays until closed.
    return qEnvironmentVariableIntValue("KAVOLI_CRASH_BOX_TIMEOUT_MS");
}
