#include "transit/process_table.h"

#include <dlfcn.h>

#include <cstdio>

// proxyTamselS5 -api_port=N -user=NAME -pwd=PASSWORD -proxy_port_start=N -proxy_port_num=N -intranet_ip=IP
//               [-session=ID] [-tcpport=127.0.0.1:PORT]
//
// Other users can read the arguments in the process table until the password is taken out of them. This
// launcher links only the C library, so the loader has almost nothing to do before it runs; the service
// itself (Qt and the rest) is loaded from libproxyTamselS5.so once the password is gone.

namespace {

bool g_passwordHidden = false; // constant-initialised, so valid when the loader calls in

void hidePasswordOnce(int argc, char **argv)
{
    if (!g_passwordHidden)
        transit::hidePasswordArguments(argc, argv);
    g_passwordHidden = true;
}

// Runs before every constructor of the program.
void hidePasswordAtLoad(int argc, char **argv, char **)
{
    hidePasswordOnce(argc, argv);
}

__attribute__((section(".preinit_array"), used)) void (*g_hidePasswordAtLoad)(int, char **, char **)
    = hidePasswordAtLoad;

using RunFunction = int (*)(int, char **);

} // namespace

int main(int argc, char **argv)
{
    hidePasswordOnce(argc, argv); // done already where the loader runs .preinit_array
    // Found through the program's RUNPATH: next to it or in ../lib.
    void *library = dlopen("libproxyTamselS5.so", RTLD_NOW | RTLD_LOCAL);
    const auto run = library ? reinterpret_cast<RunFunction>(dlsym(library, "RunTransitProgram")) : nullptr;
    if (!run) {
        std::fprintf(stderr, "proxyTamselS5: %s\n", dlerror());
        return 1;
    }
    return run(argc, argv);
}
