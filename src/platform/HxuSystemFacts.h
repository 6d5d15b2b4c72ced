#pragma once

#include <QString>

// Facts about the machine and the process, from the Linux sources that stand in for the Windows
// functions the program was written for.
namespace HxuSystemFacts {

// Full name of the running program file; empty when the system cannot tell.
QString ProgramFileName();
// The host name; empty on failure.
QString HostName();
// The login name of the user the process runs as (password database); empty on failure.
QString UserName();
// The system's text for an errno value; empty for a number the system has no text for.
QString ErrorText(int Code);

} // namespace HxuSystemFacts
