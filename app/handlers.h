// Registers every subsystem's trigger handlers and publishers under the names
// the dispatch tables call. Called once at start-up, before the first pass.
#pragma once

namespace tarvo {

void RegisterAllHandlers();

}  // namespace tarvo
