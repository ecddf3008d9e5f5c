// New identifiers of the order exchange. They have a header of their own,
// beside dates.h rather than in it, because they are no dates; they draw on
// the one random source of the platform client (NewTraceGuid, bees_api.h),
// which also makes the trace ids.
//
// NewGuid: 32 lower-case hexadecimal digits of a new version-4 identifier.
// NewLineKey: a new order line key, such an identifier written 8-4-4-4-12 in
// upper-case hexadecimal digits (36 characters).
#pragma once

#include <string>

namespace tarvo::bees {

std::string NewGuid();
std::string NewLineKey();

}  // namespace tarvo::bees
