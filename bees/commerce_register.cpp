/*
 * Registers the commerce publishers by name, each with a contract text and a factory that builds a
 * new publisher object per call. RegisterCommercePublishers is the single entry point; the
 * template above it ties a name to a class at compile time. It also registers the embedded balance
 * routine, which TCredits reaches by procedure name and not by a direct call.
 */
#include <memory>

#include "bees/combo_accounts.h"
#include "bees/credits.h"
#include "bees/deals.h"
#include "bees/files.h"
#include "bees/invoices.h"
#include "bees/promotions.h"
#include "bees/register.h"
#include "core/triggers/handlers.h"

namespace tarvo::bees {

namespace {

// T needs a default constructor, because the factory passes no arguments. The lambda captures
// nothing: the class is fixed by the template argument.
template <typename T>
void Publisher(const char* name, const char* contract) {
  RegisterPublisher({.name = name, .kind = HandlerKind::kPublisher, .contract = contract},
                    [] { return std::make_unique<T>(); });
}

}  // namespace

void RegisterCommercePublishers() {
  RegisterEmbeddedBalanceDue();
  // For TCredits and TComboAccounts this name is the same text as their Name() returns. Adjacent
  // literals are joined without a separator, so each piece of a contract that continues ends in a
  // space.
  Publisher<TCredits>("TCredits",
                      "BEECRD: posts the credit lines of the DEBMaster accounts of CO (Account when given) with their "
                      "DEB_Get_BalanceDue overdue amounts");
  Publisher<TComboAccounts>("TComboAccounts",
                            "BEECXA/BEECXU/BEECXD: posts, patches or withdraws the STKComboHdr combos of CO, Branch "
                            "(StockCode when given) for the BEES accounts of DEBMaster (Account when given)");
  Publisher<TFiles>("TFiles",
                    "BEEFLA/BEEFLD: announces the SysFiles rows of CO, Branch (DocNo as FileId when given), or "
                    "withdraws the file of purpose Text1 and name Text2");
  Publisher<TStdPromotions>(
      "TStdPromotions", "BEEXAA/BEEXAD: posts or deletes the STKCPRHdr promotions of CO, Branch (DocNo when given)");
  Publisher<TVarPromotions>("TVarPromotions",
                            "BEEVXA/BEEVXD: posts or deletes the STKVarPromHdr promotions of CO, Branch (DocNo when "
                            "given)");
  Publisher<TStdDeals>("TStdDeals",
                       "BEEXDA/BEEXDD: puts or deletes one deal per STKCPRDet line of promotion DocNo of CO, Branch "
                       "(StockCode, LinkCode when given) for its STKCPRDeb accounts or the branch");
  Publisher<TVarDeals>("TVarDeals",
                       "BEEVDA/BEEVDD: puts or deletes one deal per STKVarPromDet band and item of variant promotion "
                       "DocNo of CO, Branch (StockCode as variant when given) for its STKVarPromDeb accounts or the "
                       "branch");
  Publisher<TInvoices>("TInvoices",
                       "BEEIVA/BEEIVU: posts (CLOSED) or patches (OPEN) the DOCHeader invoice of CO, Branch, Text1, "
                       "Account, DocNo; a posted invoice with a base order adds a BEEODU trigger for it");
}

}  // namespace tarvo::bees
