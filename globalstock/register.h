// Registration of the global stock master handlers (company parameter 65 "G").
//
// RegisterGlobalStockHandlers registers every handler of this library under
// the routine name the head-office dispatch table uses for it, each with its
// contract (core/triggers/handlers.h): copy definitions through RegisterCopy,
// hand-written handlers through RegisterHandler. Call once at start-up.
#pragma once

namespace tarvo {

void RegisterGlobalStockHandlers();

}  // namespace tarvo
