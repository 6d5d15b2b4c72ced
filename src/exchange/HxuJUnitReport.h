#pragma once

#include "exchange/HxuExchangeFile.h"
#include "exchange/HxuExchangeRunner.h"

#include <QByteArray>

// JUnit XML of a run as CI systems read it: one testsuite for the file, one testcase per step
// that ran, a failure element with the message and what was received instead.
QByteArray JUnitReport(const TExchangeFile &File, const std::vector<TExchangeRunner::TStepReport> &Reports);
