#include "core/triggers/handlers.h"
#include "documents/register.h"

namespace tarvo {

void RegisterStoreUploads() {}

}  // namespace tarvo
