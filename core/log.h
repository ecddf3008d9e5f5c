// The activity log and the System Error window.
//
// LogNote composes one line (level mark, direction mark, "[mm/dd-hh:mm:ss]  ",
// text) from the local clock, hands it to the front end and lets queued
// events run (FrontEnd::ProcessEventsAfterLog). ShowSystemError fills and
// shows the modal System Error window; an error number "&n" takes its texts
// from the common database (core/error_messages.h).
#pragma once

#include <string>

namespace tarvo {

// Levels: 0 ordinary, 1 notice ("? "), 2 error ("! "). Directions: 0 plain,
// 1 outcome ("<- "), 2 step started ("-> "). Other values give no mark.
std::string FormatLogLine(const std::string& text, int level, int direction);
void LogNote(const std::string& text, int level = 0, int direction = 0);

void ShowSystemError(const std::string& errorNo, const std::string& message, const std::string& programName,
                     const std::string& routine);

// While an outage is noted in the outage latch, only the first modal message
// (System Error window or error message) opens; later ones are only logged.

// A modal error message with an OK button (also written to the log).
void ShowErrorMessage(const std::string& text);
void ShowInfoMessage(const std::string& text);

}  // namespace tarvo
