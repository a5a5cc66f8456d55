#pragma once

// Keeps the account password out of the process table. Uses only the C library: the program's launcher
// runs it before anything else is loaded.
namespace transit {

// Takes every "-pwd=" value out of the argument area, which other users read as the process table. argv[]
// is pointed at a private copy first, so later parsing still sees the password. The area then holds the
// arguments joined by blanks and ends early (the setproctitle convention), so the table shows no trace of
// the password's length. Needs nothing initialised, so it can run before any constructor. Call it once:
// argv then points at the copy. Returns how many passwords were hidden.
int hidePasswordArguments(int argc, char **argv);

} // namespace transit
