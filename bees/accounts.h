// TAccounts: the store's debtor accounts on the platform (entity ACCOUNTS).
//
// Source: DEBMaster of the trigger's CO and the login's debtor branch
// (SHDEB), the trigger's Account when given and, for BEEACA, BEESInd 'Y';
// none: "No Debtor Accounts Found to Create Accounts Payload.".
// BEEACD: {"accountId": [Account, ...]}, deleted.
// BEEACA: one account object per debtor, posted: ids, names, billing and
//   delivery address (DEBMstAddresses of the debtor branch; {} when none),
//   challenge ids, contacts, createdAt (CreateDate and CreateTime, local time
//   converted to UTC), delivery centre, region and route names, flags,
//   liquor licence with its status against today's local date, owner,
//   payment method and terms, price list, representatives (DEBContacts
//   titled MAIN), segment names, status and its reason, tax id, time zone.
//   A creation date or licence expiry date that does not read fails the row
//   naming the account; nothing is sent.
// Texts: "Failed to Delete Accounts: " / "Failed to Create Accounts: " for
// the token and the send failure, followed by the client's message. A read
// error of an address or of the contacts fails the row with its own text; a
// lookup's database error fails it with its message; an outage leaves the
// row open.
#pragma once

#include "bees/catalogue.h"

namespace tarvo::bees {

const CatalogueDef& AccountPublisher();

}  // namespace tarvo::bees
