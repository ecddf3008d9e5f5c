// The activity log and the System Error window.
//
// LogNote composes one line (level mark, direction mark, "[mm/dd-hh:mm:ss]  ",
// text) from the local clock, hands it to the front end and lets queued
// events run (FrontEnd::ProcessEventsAfterLog). ShowSystemErrorWindow fills
// and shows the modal System Error window; ShowSystemError, which takes the
// texts of an error number "&n" from the common database, is in
// core/error_messages.h (the log reads no database).
#pragma once

#include <string>

namespace tarvo {

// Levels: 0 ordinary, 1 notice ("? "), 2 error ("! "). Directions: 0 plain,
// 1 outcome ("<- "), 2 step started ("-> "). Other values give no mark.
std::string FormatLogLine(const std::string& text, int level, int direction);
void LogNote(const std::string& text, int level = 0, int direction = 0);

// The System Error window with message as given (the caller makes it
// printable); logged, and shown unless an outage was told already this pass.
// ShowSystemError (core/error_messages.h) is the form that looks numbers up.
void ShowSystemErrorWindow(const std::string& errorNo, const std::string& message, const std::string& programName,
                           const std::string& routine);

// While an outage is noted in the outage latch, only the first modal message
// (System Error window or error message) opens; later ones are only logged.

// A modal error message with an OK button (also written to the log).
void ShowErrorMessage(const std::string& text);
void ShowInfoMessage(const std::string& text);

}  // namespace tarvo
