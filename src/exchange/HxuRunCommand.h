#pragma once

#include <QStringList>

// `sertavo run FILE [--connect KIND:ADDRESS] [--var NAME=VALUE]... [--junit FILE] [--log FILE]
// [--log-format text|hex8|hex16|bin]`: runs an exchange file without a window. Exit status 0 when
// every step passed, 1 when an expectation or a check failed, 2 when the file or an argument is
// wrong, 3 when the connection failed.
//
// True when Arguments (the program's, argv[0] first) ask for it.
bool IsRunCommand(int argc, char **argv);
// Runs it with a core application of its own; returns the exit status.
int RunCommandMain(int argc, char **argv);
