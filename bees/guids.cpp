/*
 * Passes on the platform client's trace identifier as it is, or in upper case with hyphens after
 * digits 8, 12, 16 and 20.
 */
#include "bees/guids.h"

#include "bees/bees_api.h"
#include "core/strings.h"

namespace tarvo::bees {

std::string NewGuid() { return NewTraceGuid(); }

std::string NewLineKey() {
  const std::string digits = UpperCase(NewTraceGuid());
  return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" + digits.substr(16, 4) +
         "-" + digits.substr(20);
}

}  // namespace tarvo::bees
