// TInvoices: a store's sales invoice to the platform's INVOICES entity.
//
//   BEEIVA  POST   the invoice with status "CLOSED", its lines, the base
//                  sales order's channel, date and platform order number when
//                  the order is found; amounts as stored
//   BEEIVU  PATCH  [{status "OPEN", vendor {accountId, invoiceId}}]
//
// Source, for both codes: the DOCHeader rows of the trigger's CO, Branch (as
// SourceBranch), Text1 (as TxTp), Account and DocNo; their DOCDetails lines
// other than stock type 'H' with the STKMaster item of the login's stock
// branch; the DEBMaster debtor of the login's debtor branch; each empty fails
// the row. Then the base order (ORDHeader of the debtor branch, the trigger's
// Branch as SourceBranch, the header's BaseType and BaseRef): stores sharing
// a debtor branch number their orders each on its own; none is no failure.
//
// Order update trigger: for a published BEEIVA whose header has a BaseRef, a
// new store trigger BEEODU (TSvrTrig) names that sales order. It is composed
// before the invoice is sent and committed only after the platform accepted
// the invoice, so the order exchange never reports an invoice the platform
// did not get. An open BEEODU of the same order that is already waiting is
// not written again (a row run again after a crash adds none). A failed
// commit fails the row (the invoice is sent: the text says so with its
// trace); a lost link leaves the row open.
#pragma once

#include <string>
#include <vector>

#include "bees/publisher.h"
#include "core/db/connection.h"
#include "core/toolkit.h"

namespace tarvo::bees {

class TInvoices : public TBeesPublisher {
 public:
  bool Process(TTriggerRecord& row) override;

 protected:
  std::string Name() const override { return "TInvoices"; }
  const std::vector<PublisherCode>& Codes() const override;
  bool GetSourceData() override;
  bool BuildPayload(const PublisherCode& code, Json& payload) override;

 private:
  bool ValidateSalesOrder();
  bool BuildCreatePayload(Json& payload);
  Json BuildInvoiceItems();
  // Composes the BEEODU row of the header's sales order into zOrderUpdates.
  bool PrepareOrderUpdateTrigger(size_t header);
  bool WriteOrderUpdateTriggers(TTriggerRecord& row);

  db::ResultSet zHeader, zLines, zDebtor, zOrder;
  WorkPart zOrderUpdates;
};

}  // namespace tarvo::bees
