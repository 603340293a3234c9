#pragma once
// Writes one diagnostic line of the colour classes (">> ERROR: ...") on the
// standard error stream, built from streamable parts in the stream's default
// formatting, in one write. Internal to the library; any thread may call.
#include <sstream>
#include <string>

void WriteErrorLine(const std::string &text);

template <typename... Parts> void ReportColourError(const Parts &...parts)
{
    std::ostringstream line;
    (line << ... << parts);
    WriteErrorLine(line.str());
}
