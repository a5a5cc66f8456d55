/*
 * Picks the crash report when the first argument is its switch; otherwise runs the client.
 */
#include "app/crash_handler.h"
#include "app/startup.h"

#include <cstring>

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], kCrashReportSwitch) == 0)
        return startup::runCrashReport(argc, argv);
    return startup::run(argc, argv);
}
