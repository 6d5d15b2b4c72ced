#pragma once

// The line parameters of the device-control block, shared by the serial channel and the device
// code beneath it. Free of Qt and of the system headers, so that the termios code, which cannot
// include <termios.h> beside the kernel's termbits, may use it too. The ordinals are those of the
// channel's parity, stop-bit and flow-control choices.
enum class TLineParity
{
    None,
    Odd,
    Even,
    Mark,
    Space,
};

enum class TLineStopBits
{
    One,
    OneAndHalf, // with 5 data bits only
    Two,
};

enum class TLineFlow
{
    None,
    RtsCts,  // the driver drives RTS and waits for CTS
    XonXoff, // in both directions
};
