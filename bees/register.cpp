#include "bees/register.h"

#include "core/triggers/handlers.h"

namespace tarvo::bees {

void RegisterBeesPublishers() {
  // Each publisher: RegisterPublisher(name, [] { return std::make_unique<T>(); }).
}

}  // namespace tarvo::bees
