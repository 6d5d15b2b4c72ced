#pragma once

// The composer's byte-building rules live in the core library, where the exchange files use them
// too.
#include "support/HxuSendText.h"
