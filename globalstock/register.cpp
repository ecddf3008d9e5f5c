#include "globalstock/register.h"

#include "core/triggers/handlers.h"

namespace tarvo {

void RegisterGlobalStockHandlers() {}

}  // namespace tarvo
