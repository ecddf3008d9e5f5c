// Registration of the BEES publishers.
//
// RegisterBeesPublishers registers every publisher this library builds under
// the name the store dispatch table uses for it (core/triggers/handlers.h),
// each created fresh per trigger row. Call once at start-up; calling again
// replaces the same registrations. A BEE type whose publisher is not
// registered keeps failing with "not available in this build".
#pragma once

namespace tarvo::bees {

void RegisterBeesPublishers();

// The families, each registered beside its publishers.
void RegisterCataloguePublishers();  // items, accounts, inventory, prices, assortments, delivery windows
void RegisterCommercePublishers();   // credits, combo accounts, files, promotions, deals, invoices
void RegisterOrderExchange();        // orders

}  // namespace tarvo::bees
