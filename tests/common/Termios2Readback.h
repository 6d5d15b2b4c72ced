#pragma once

#include <QtGlobal>

// The speeds a tty reports through TCGETS2; apart because <asm/termbits.h> clashes with <termios.h>.
bool ReadBackSpeeds(int fd, quint32 &outputBaud, quint32 &inputBaud);
