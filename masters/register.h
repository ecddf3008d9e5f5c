// Registration of the master-data download handlers (per-company variants).
//
// RegisterMasterHandlers registers every handler of this library under the
// routine name the head-office dispatch table uses for it, each with its
// contract (core/triggers/handlers.h): the copy definitions
// (masters/copy_tables.h) through RegisterCopy, which checks each first, and
// the hand-written handlers. Call once at start-up; calling again replaces
// the same registrations. A definition that does not check raises
// std::invalid_argument.
#pragma once

namespace tarvo {

void RegisterMasterHandlers();

}  // namespace tarvo
