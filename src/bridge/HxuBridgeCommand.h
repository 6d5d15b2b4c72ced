#pragma once

// `sertavo bridge A B [options]`: the bridge without a window. Builds its own QCoreApplication
// and returns the program's exit status: 0 ended in order (a signal, a peer that closed),
// 2 bad arguments, 3 a connection failed (at the start or while running).
int RunBridgeCommand(int argc, char **argv);
