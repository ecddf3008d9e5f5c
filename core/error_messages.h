// Texts of numbered errors, kept in the common database (vcErrorMessages).
//
// LoadErrorMessage reads Message and Comment of an error number of the
// program's suite into LastError and Suggestion (both emptied first); false
// when the number has no row. A read error shows the System Error window and
// is raised again.
#pragma once

namespace tarvo {

bool LoadErrorMessage(int errorNo);

}  // namespace tarvo
