/*
 * Calls the family registration functions in turn; a new family is added here.
 */
#include "bees/register.h"

#include "core/triggers/handlers.h"

namespace tarvo::bees {

void RegisterBeesPublishers() {
  RegisterCataloguePublishers();
  RegisterCommercePublishers();
  RegisterOrderExchange();
}

}  // namespace tarvo::bees
