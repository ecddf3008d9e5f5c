// Texts of numbered errors, kept in the common database (vcErrorMessages).
//
// LoadErrorMessage reads Message and Comment of an error number of the
// program's suite into LastError and Suggestion (both emptied first); false
// when the number has no row. A read error shows the System Error window and
// is raised again.
#pragma once

#include <string>

namespace tarvo {

bool LoadErrorMessage(int errorNo);

// The System Error window (ShowSystemErrorWindow) with the message made
// printable; an errorNo "&N" shows the common database's message N instead
// when there is one (a number that is no whole number raises first).
void ShowSystemError(const std::string& errorNo, const std::string& message, const std::string& programName,
                     const std::string& routine);

}  // namespace tarvo
