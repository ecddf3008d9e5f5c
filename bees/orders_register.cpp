/*
 * Makes the order exchange known to the publisher registry under the name TOrders, once
 * RegisterOrderExchange is called.
 */
#include <memory>

#include "bees/orders.h"
#include "bees/register.h"
#include "core/triggers/handlers.h"

namespace tarvo::bees {

void RegisterOrderExchange() {
  // The factory builds a new TOrders on each call, so one instance's fields never carry over into
  // another.
  RegisterPublisher(
      {.name = "TOrders",
       .kind = HandlerKind::kPublisher,
       .contract = "BEEODG writes the pending platform orders as DEBSOR sales orders with their reservations and "
                   "BEEINA rows and confirms them PLACED (DENIED for an unknown account); BEEODA/BEEODU/BEEODD post, "
                   "patch or delete the ORDHeader order of CO, Branch, Account, DocNo; BEEODC reports the delivered "
                   "orders; BEEODM patches status Text1 of order DocNo"},
      [] { return std::make_unique<TOrders>(); });
}

}  // namespace tarvo::bees
