// TDeliveryWindow: express delivery windows (entity DELIVERY_WINDOWS). It
// reads nothing from the database: the payload comes from the trigger row
// and the clock.
//
// BEEDWD: [{"id": DocNo}], deleted.
// BEEDWA: for each of the next seven days (tomorrow first, counted from the
//   local date when the row is processed) whose weekday's character in Text1
//   (seven characters, Monday to Sunday) is not "N" (upper case), a window
//   {id "yyyymmdd", deliveryScheduleId "daily", deliveryDate "yyyy-mm-dd",
//   expirationDate (the day before at 09:59:59 local time, in UTC with "Z"),
//   type "EXPRESS", fee {value Text2, maximumOrderTotal Text3}} (numbers with
//   "." as decimal point; 0 when the text is no number); the array is posted
//   even when empty. A mask that is not seven characters long fails the row
//   and sends nothing.
// Texts: "Failed to Create/Delete Delivery Windows: " (no token), "Failed to
// Delete Delivery Windows: " and "Failed to Create Delivery Windows: ", each
// followed by the client's message.
#pragma once

#include "bees/catalogue.h"

namespace tarvo::bees {

const CatalogueDef& DeliveryWindowPublisher();

}  // namespace tarvo::bees
