#pragma once

struct TStartConnection;
class TFraSertavo;

// Opens the connection named on the command line as the user would: the frame's fields take its
// values and the matching connect button is pressed, so that a failure is shown and logged and the
// values are remembered exactly as after a connect by hand. A serial port opens without flow
// control (the command line has no field for it). Nothing happens for skNone.
void OpenStartConnection(TFraSertavo *Frame, const TStartConnection &Connection);
