#include "bees/register.h"
#include "core/triggers/handlers.h"

namespace tarvo::bees {

// Each publisher: RegisterPublisher({.name, .kind, .contract}, [] { return std::make_unique<T>(); }).
void RegisterCommercePublishers() {}

}  // namespace tarvo::bees
