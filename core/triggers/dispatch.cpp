/*
 * Maps the TxTp of a trigger row to the name of the handler that answers it, with the helpers
 * needed to use that mapping. A row's match and codes go to MatchesTxTp, UseGlobalStock decides
 * between the two handlers of a head-office row that names both, and the texts go through
 * ExpandTriggerText, which takes ItemDetail's result as its detail. The tables stay constant, but
 * the helpers read live globals, so a failure text has to be expanded after its handler ran and
 * before a later one overwrites them. DispatchedHandlers lists the names, which are plain strings
 * the compiler cannot check.
 */
#include "core/triggers/dispatch.h"

#include "core/globals.h"
#include "core/strings.h"
#include "core/triggers/handlers.h"

namespace tarvo {

namespace {
using M = TxTpMatch;
using A = LocalAction;

// Head-office tests, in the order they are made.
const std::vector<RemoteDispatchRow> kRemote = {
    {.match = M::kFirstFive,
     .codes = {"STKMS"},
     .handler = "svexa_stkms_Process",
     .global_handler = "svexa_gsmms_Process",
     .detail = true,
     .log_line = "Processing Stock Code : {Detail}",
     .failure = "{ReturnMsg}",
     .global_failure = "{ReturnMsg}"},
    {.match = M::kFirstFive,
     .codes = {"STKSP"},
     .handler = "svexa_stksp_Process",
     .global_handler = "svexa_gsmsp_Process",
     .detail = true,
     .failure = "{ReturnMsg}",
     .global_failure = "{ReturnMsg}"},
    {.match = M::kFirstFive,
     .codes = {"STKAB"},
     .handler = "svexa_stkab_Process",
     .global_handler = "svexa_gsmab_Process",
     .detail = true,
     .failure = "ERROR - Alternate Barcode NOT processed : \rStock Code : {StockCode} - Link Code : {LinkCode}",
     .global_failure = "{ReturnMsg}StockCode : {StockCode} - LinkCode : {LinkCode}"},
    {.match = M::kTrimmed,
     .codes = {"STKASA"},
     .handler = "svexa_stkasa_Process",
     .global_handler = "svexa_gsmasa_Process",
     .detail = true,
     .failure = "ERROR - Alternate Suppliers NOT processed : \rStock Code : {StockCode}",
     .global_failure = "{ReturnMsg}StockCode : {StockCode}"},
    {.match = M::kTrimmed,
     .codes = {"STKAST"},
     .handler = "svexa_stkast_Process",
     .global_handler = "svexa_gsmast_Process",
     .detail = true,
     .failure = "ERROR - Alternate Stockcode NOT processed : \rStock Code : {StockCode} - Link Code : {LinkCode}",
     .global_failure = "{ReturnMsg}StockCode : {StockCode} - LinkCode : {LinkCode}"},
    {.match = M::kTrimmed,
     .codes = {"STKASS"},
     .handler = "svexa_stkass_Process",
     .global_handler = "svexa_gsmass_Process",
     .detail = true,
     .failure = "ERROR - Associated Items NOT processed : \rStock Code : {StockCode} - Link Code : {LinkCode}",
     .global_failure = "{ReturnMsg}StockCode : {StockCode} - LinkCode : {LinkCode}"},
    {.match = M::kExact,
     .codes = {"STKDEP"},
     .handler = "svexa_stkdep_Process",
     .global_handler = "svexa_gsmdep_Process",
     .failure = "ERROR - Department Updates NOT processed",
     .global_failure = "ERROR - Department Updates NOT processed"},
    {.match = M::kExact,
     .codes = {"STKIGP"},
     .handler = "svexa_stkigp_Process",
     .failure = "ERROR - Item GL Posting Groups NOT processed"},
    {.match = M::kExact,
     .codes = {"STKPRP"},
     .handler = "svexa_stkprp_Process",
     .failure = "ERROR - Stock Property NOT processed"},
    {.match = M::kFirstFive,
     .codes = {"STKC0"},
     .handler = "svexa_stkc0_Process",
     .failure = "ERROR - Stock Category 0 NOT processed : {StockCode}"},
    {.match = M::kFirstFive,
     .codes = {"STKC1"},
     .handler = "svexa_stkc1_Process",
     .global_handler = "svexa_gsmc1_Process",
     .failure = "ERROR - Stock Category 1 NOT processed : {StockCode}",
     .global_failure = "ERROR - GSM Stock Category 1 NOT processed : {StockCode}"},
    {.match = M::kFirstFive,
     .codes = {"STKC2"},
     .handler = "svexa_stkc2_Process",
     .global_handler = "svexa_gsmc2_Process",
     .failure = "ERROR - Stock Category 2 NOT processed : {StockCode}",
     .global_failure = "ERROR - GSM Stock Category 2 NOT processed : {StockCode}"},
    {.match = M::kFirstFive,
     .codes = {"STKC3"},
     .handler = "svexa_stkc3_Process",
     .global_handler = "svexa_gsmc3_Process",
     .failure = "ERROR - Stock Category 3 NOT processed : {StockCode}",
     .global_failure = "ERROR - GSM Stock Category 3 NOT processed : {StockCode}"},
    {.match = M::kFirstFive,
     .codes = {"STKC4"},
     .handler = "svexa_stkc4_Process",
     .global_handler = "svexa_gsmc4_Process",
     .failure = "ERROR - Stock Category 4 NOT processed : {StockCode}",
     .global_failure = "ERROR - GSM Stock Category 4 NOT processed : {StockCode}"},
    {.match = M::kFirstFive,
     .codes = {"STKPS"},
     .handler = "svexa_stkps_Process",
     .global_handler = "svexa_gsmps_Process",
     .failure = "ERROR - Stock Pack Size NOT processed : {StockCode}",
     .global_failure = "ERROR - GSM Stock Pack Size NOT processed : {StockCode}"},
    {.match = M::kFirstFive,
     .codes = {"STKVR"},
     .handler = "svexa_stkvr_Process",
     .global_handler = "svexa_gsmvr_Process",
     .failure = "ERROR - Stock Variants NOT processed : {StockCode}",
     .global_failure = "ERROR - Stock Variants NOT processed : {StockCode}"},
    {.match = M::kFirstFive,
     .codes = {"STKXA"},
     .handler = "svexa_stkxa_Process",
     .failure = "ERROR - Standard Promotions Ranging NOT processed : {StockCode}"},
    {.match = M::kFirstFive,
     .codes = {"STKCX"},
     .handler = "svexa_stkcx_Process",
     .failure = "ERROR - Combo Promotion NOT Ranged : {DocNo}"},
    {.match = M::kFirstFive, .codes = {"STKVX"}, .handler = "svexa_stkvx_Process", .failure = "{VarPromErrorText}"},
    {.match = M::kFirstFive,
     .codes = {"STKQS"},
     .handler = "svexa_stkqs_Process",
     .failure = "ERROR - Standard Promotions Ranging NOT processed : {StockCode}"},
    {.match = M::kTrimmed,
     .codes = {"STKBRD"},
     .handler = "svexa_stkbrd_Process",
     .global_handler = "svexa_gsmbrd_Process",
     .detail = true,
     .failure = "ERROR - Product Brands Master file NOT processed : \rStock Code : {StockCode}",
     .global_failure = "{ReturnMsg}StockCode : {StockCode}"},
    {.match = M::kTrimmed,
     .codes = {"STKUOM"},
     .handler = "svexa_stkuom_Process",
     .global_handler = "svexa_gsmuom_Process",
     .detail = true,
     .failure = "ERROR - Unit of Measure Master file NOT processed : \rStock Code : {StockCode}",
     .global_failure = "{ReturnMsg}StockCode : {StockCode}"},
    {.match = M::kTrimmed,
     .codes = {"STKUMC"},
     .handler = "svexa_stkumc_Process",
     .global_handler = "svexa_gsmumc_Process",
     .detail = true,
     .failure = "ERROR - Unit of Measure Conversion file NOT processed : \rStock Code : {StockCode}",
     .global_failure = "{ReturnMsg}StockCode : {StockCode}"},
    {.match = M::kTrimmed,
     .codes = {"STKPCT"},
     .handler = "svexa_stkpct_Process",
     .global_handler = "svexa_gsmpct_Process",
     .detail = true,
     .failure = "ERROR - Product Containers Master file NOT processed : \rStock Code : {StockCode}",
     .global_failure = "{ReturnMsg}StockCode : {StockCode}"},
    {.match = M::kTrimmed,
     .codes = {"STKPKG"},
     .handler = "svexa_stkpkg_Process",
     .global_handler = "svexa_gsmpkg_Process",
     .detail = true,
     .failure = "ERROR - Product Packages Master file NOT processed : \rStock Code : {StockCode}",
     .global_failure = "{ReturnMsg}StockCode : {StockCode}"},
    {.match = M::kTrimmed,
     .codes = {"STKBOM"},
     .handler = "svexa_stkbom_Process",
     .failure = "ERROR - Bill Of Material NOT Ranged : {DocNo}"},
    {.match = M::kExact,
     .codes = {"POSVCT"},
     .handler = "svexa_posvct_Process",
     .failure = "ERROR - POS Voucher Types Ranging NOT processed"},
    {.match = M::kExact,
     .codes = {"POSVON"},
     .handler = "svexa_posvon_Process",
     .failure = "ERROR - POS Voucher Orders : Generated Vouchers Ranging NOT processed{Reason}"},
    {.match = M::kExact,
     .codes = {"POSVVR"},
     .handler = "svexa_posvvr_Process",
     .failure = "ERROR - POS Vodacom Voucher Redeemed: Vouchers Update NOT processed"},
    {.match = M::kExact,
     .codes = {"CRDCAT"},
     .handler = "svexa_crdcat_Process",
     .failure = "ERROR - Creditor Category Master Ranging: NOT Processed"},
    {.match = M::kExact,
     .codes = {"CRDGRP"},
     .handler = "svexa_crdgrp_Process",
     .failure = "ERROR - Creditor Group Master Ranging: NOT Processed"},
    {.match = M::kExact,
     .codes = {"CRDCLT"},
     .handler = "svexa_crdclt_Process",
     .failure = "ERROR - Creditor Claim Reason Master Ranging: NOT Processed"},
    {.match = M::kExact,
     .codes = {"CRDREB"},
     .handler = "svexa_crdreb_Process",
     .failure = "ERROR - Creditor Rebate Code Master Ranging: NOT Processed"},
    {.match = M::kExact,
     .codes = {"CRDACU"},
     .handler = "svexa_crdacu_Process",
     .failure = "ERROR - Creditor Master : Additional Contacts Ranging: NOT Processed"},
    {.match = M::kFirstFive,
     .codes = {"CRDMS"},
     .handler = "svexa_crdms_Process",
     .failure = "ERROR - Creditor Master Ranging: NOT Processed{Reason}"},
    {.match = M::kFirstFive,
     .codes = {"CRDRB"},
     .handler = "svexa_crdrb_Process",
     .failure = "ERROR - Creditor Master : Rebates: NOT Processed\r{RebateErrorText}"},
    {.match = M::kExact,
     .codes = {"GSMCRI"},
     .handler = "crdinv_Create_ManualInvoice",
     .log_line = "Creating Creditor Manual Invoice: [{TxTp}]",
     .failure = "{ReturnMsg}"},
    {.match = M::kExact,
     .codes = {"GLGCAT"},
     .handler = "svexa_glgcat_Process",
     .failure = "ERROR - GLGAccCategory NOT processed : {StockCode}"},
    {.match = M::kExact,
     .codes = {"GLGACM"},
     .handler = "svexa_glgacm_Process",
     .failure = "ERROR - GLGAccMaster NOT processed : {StockCode}"},
    {.match = M::kExact,
     .codes = {"GLGCAL"},
     .handler = "svexa_glgcal_Process",
     .failure = "ERROR - GLGCalendar NOT processed : {StockCode}"},
    {.match = M::kExact,
     .codes = {"GLGCBT"},
     .handler = "svexa_glgcbt_Process",
     .failure = "ERROR - GLGAccCategory NOT processed : {StockCode}"},
    {.match = M::kExact,
     .codes = {"GLGCCM"},
     .handler = "svexa_glgccm_Process",
     .failure = "ERROR - GLGCostCenterMaster NOT processed : {StockCode}"},
    {.match = M::kExact,
     .codes = {"GLGTGL"},
     .handler = "svexa_glgtgl_Process",
     .failure = "ERROR - GLGTxTpLinks NOT processed : {StockCode}"},
    {.match = M::kExact,
     .codes = {"PURORD"},
     .handler = "svexa_po_Download_Order",
     .log_line = "Download Purchase Order to Branch: [{DocNo}]",
     .failure = "{ReturnMsg}"},
    {.match = M::kFirstFive,
     .codes = {"PURDL"},
     .handler = "svexa_deal_Download",
     .log_line = "Download Supplier Deal to Branch: [{DocNo}]",
     .failure = "{ReturnMsg}"},
    {.match = M::kExact, .codes = {"GSMGRV"}, .handler = "stkgrv_Create_GRV", .failure = "{ReturnMsg}"},
    {.match = M::kExact, .codes = {"GSMCRN"}, .handler = "stkrtd_Create_CRN", .failure = "{ReturnMsg}"},
    {.match = M::kExact, .codes = {"GSMMIN", "GSMMCR"}, .handler = "debdoc_Create_ManualDoc", .failure = "{ReturnMsg}"},
};

// Shared by the three document uploads below (POSA, STKGRV/STKRTD and STKX), so a change here
// alters the log line of all three. With TxTp "STKGRV" and DocNo "G17" it becomes "Processing
// Document: [STKGRV] - G17".
const char* const kDocumentLine = "Processing Document: [{TxTp}] - {DocNo}";

// Store tests, in the order they are made.
const std::vector<LocalDispatchRow> kLocal = {
    {.match = M::kExact, .codes = {"POSCSH", "POSCSR"}, .action = A::kMarkProcessed},
    {.match = M::kFirstFour,
     .codes = {"POSA"},
     .action = A::kUpload,
     .handler = "svexa_possale_Process",
     .log_line = kDocumentLine},
    {.match = M::kExact,
     .codes = {"STKGRV", "STKRTD"},
     .action = A::kUpload,
     .handler = "svexa_stkgrv_UploadGRV",
     .log_line = kDocumentLine},
    {.match = M::kExact,
     .codes = {"POSVVU"},
     .action = A::kUpload,
     .handler = "svexa_posvvu_Process",
     .failure = "ERROR - POS Vodacom Voucher Redeemed: Upload Vouchers Update NOT processed"},
    {.match = M::kFirstFour,
     .codes = {"STKX"},
     .action = A::kUpload,
     .handler = "svexa_stkpdf_Process",
     .log_line = kDocumentLine},
    {.match = M::kExact,
     .codes = {"DEBMIN"},
     .action = A::kUpload,
     .handler = "debmin_Upload_ManualDoc",
     .log_line = "Processing Manual Debtors Document: [{TxTp}] - {DocNo}"},
    {.match = M::kExact,
     .codes = {"STKDST"},
     .action = A::kUpload,
     .handler = "svexa_stkdst_Process",
     .log_line = "Uploading Stock Daily Stats to Global: [{TxTp}]"},
    {.match = M::kExact,
     .codes = {"STKCOS"},
     .action = A::kUpload,
     .handler = "scos_STK_DailyCosts",
     .log_line = "Uploading Stock Daily Costs to Global: [{TxTp}]"},
    {.match = M::kExact,
     .codes = {"STKBAL"},
     .action = A::kUpload,
     .handler = "svexa_stkbal_Process",
     .log_line = "Uploading Stock Balances : [{TxTp}]"},
    {.match = M::kExact,
     .codes = {"STKBLD"},
     .action = A::kUpload,
     .handler = "svexa_stkbld_Process",
     .log_line = "Uploading Stock Balances Updated Today : [{TxTp}]"},
    {.match = M::kExact,
     .codes = {"PURORD"},
     .action = A::kUpload,
     .handler = "svexa_pou_Upload_Order",
     .log_line = "Uploading Purchase Order to Global: [{DocNo}]"},
    {.match = M::kNoCase,
     .codes = {"BEEITA", "BEEITD"},
     .action = A::kPublisher,
     .handler = "TBEESItem",
     .log_line = "Processing BEES Product Changes : [{TxTp}]"},
    {.match = M::kNoCase,
     .codes = {"BEEINA", "BEEIND"},
     .action = A::kPublisher,
     .handler = "TInventory",
     .log_line = "Processing BEES Product Inventory Changes : [{TxTp}]"},
    {.match = M::kNoCase,
     .codes = {"BEEPRA", "BEEPRD"},
     .action = A::kPublisher,
     .handler = "TPrices",
     .log_line = "Processing BEES Product Price Changes : [{TxTp}]"},
    {.match = M::kNoCase,
     .codes = {"BEEPIA", "BEEPID"},
     .action = A::kPublisher,
     .handler = "TProductAssortIncl",
     .log_line = "Processing BEES Product Assortment Inclusion Changes : [{TxTp}]"},
    {.match = M::kNoCase,
     .codes = {"BEEPUA", "BEEPUD"},
     .action = A::kPublisher,
     .handler = "TProductAssortUnav",
     .log_line = "Processing BEES Product Assortment Unavailable Changes : [{TxTp}]"},
    {.match = M::kNoCase,
     .codes = {"BEEACA", "BEEACD"},
     .action = A::kPublisher,
     .handler = "TAccounts",
     .log_line = "Processing BEES Accounts Changes : [{TxTp}]{Account}"},
    {.match = M::kExact,
     .codes = {"BEECRD"},
     .action = A::kPublisher,
     .handler = "TCredits",
     .log_line = "Processing BEES Credits: [{TxTp}]"},
    {.match = M::kNoCase,
     .codes = {"BEEDWA", "BEEDWD"},
     .action = A::kPublisher,
     .handler = "TDeliveryWindow",
     .log_line = "Processing BEES Delivery Window Changes : [{TxTp}]"},
    {.match = M::kNoCase,
     .codes = {"BEECXA", "BEECXU", "BEECXD"},
     .action = A::kPublisher,
     .handler = "TComboAccounts",
     .log_line = "Processing BEES Combo Account Changes : [{TxTp}]"},
    {.match = M::kNoCase,
     .codes = {"BEEFLA", "BEEFLD"},
     .action = A::kPublisher,
     .handler = "TFiles",
     .log_line = "Processing BEES File Changes : [{TxTp}]"},
    {.match = M::kNoCase,
     .codes = {"BEEXAA", "BEEXAD"},
     .action = A::kPublisher,
     .handler = "TStdPromotions",
     .log_line = "Processing BEES Standard Promotions Changes : [{TxTp}]"},
    {.match = M::kNoCase,
     .codes = {"BEEXDA", "BEEXDD"},
     .action = A::kPublisher,
     .handler = "TStdDeals",
     .log_line = "Processing BEES Standard Promotions Deals Changes : [{TxTp}]"},
    {.match = M::kNoCase,
     .codes = {"BEEVXA", "BEEVXD"},
     .action = A::kPublisher,
     .handler = "TVarPromotions",
     .log_line = "Processing BEES Variant Promotions Changes : [{TxTp}]"},
    {.match = M::kNoCase,
     .codes = {"BEEVDA", "BEEVDD"},
     .action = A::kPublisher,
     .handler = "TVarDeals",
     .log_line = "Processing BEES Variant Promotions Deals Changes : [{TxTp}]"},
    {.match = M::kNoCase,
     .codes = {"BEEODG", "BEEODA", "BEEODU", "BEEODD", "BEEODC", "BEEODM"},
     .action = A::kPublisher,
     .handler = "TOrders",
     .log_line = "Processing BEES Order Changes : [{TxTp}]"},
    {.match = M::kNoCase,
     .codes = {"BEEIVA", "BEEIVU"},
     .action = A::kPublisher,
     .handler = "TInvoices",
     .log_line = "Processing BEES Invoices Changes : [{TxTp}]"},
};

// Makes one test of one code. The code is compared as the table has it, only txtp is ever cut or
// trimmed, so a code must be written in the exact form its match kind expects: five characters for
// kFirstFive, four for kFirstFour, no surrounding blanks for kTrimmed.
bool MatchOne(TxTpMatch match, const std::string& code, const std::string& txtp) {
  // There is no default label, so that a compiler with the usual warnings on can point out an
  // enumerator added to TxTpMatch but not handled here.
  switch (match) {
    case M::kFirstFive:
      // compare() sets the first five characters of txtp against the whole code: "STKMS1" passes
      // for "STKMS", while a code of six characters could never pass. When txtp is shorter,
      // compare() takes what there is instead of raising; the size test makes such a value fail
      // whatever the code's length.
      return txtp.size() >= 5 && txtp.compare(0, 5, code) == 0;
    case M::kFirstFour:
      // Same rule with four characters: "POSA" takes in "POSA", "POSA1" and "POSAXY", but not
      // "POS". A shorter prefix catches more types, so before adding a code check which other
      // types begin with it.
      return txtp.size() >= 4 && txtp.compare(0, 4, code) == 0;
    case M::kTrimmed:
      // Tolerates padding around the stored type: "STKASA  " passes for "STKASA". Anything further
      // inside the blanks still counts, so "STKASA1" fails, unlike in the prefix tests.
      return Trim(txtp) == code;
    case M::kExact:
      // No padding and no difference in case is forgiven here: "STKDEP " with a trailing blank
      // does not equal "STKDEP", and such a row gets no match from this test.
      return txtp == code;
    case M::kNoCase:
      // Only letter case is ignored, so "beeita" passes for "BEEITA"; the whole text has to agree,
      // not just its beginning.
      return SameText(txtp, code);
  }
  // Reached only with a value outside the enumerators, since every case above returns. Such a
  // value matches nothing.
  return false;
}
}  // namespace

// The codes of a row are alternatives under one match kind. A type that needs a different kind of
// test therefore needs a table row of its own, even when it shares the handler.
bool MatchesTxTp(TxTpMatch match, const std::vector<std::string>& codes, const std::string& txtp) {
  // Stops at the first code that passes, so a row counts as matched once, however many of its
  // codes would fit.
  for (const auto& code : codes)
    if (MatchOne(match, code, txtp)) return true;
  // Also the answer for an empty list: a table row that leaves out its codes is never matched.
  return false;
}

// Both functions hand out the table itself, not a copy, and the reference stays good until the
// program ends. The vectors are filled during static initialisation, so the constructor of a
// global object in another source file must not count on finding them complete.
const std::vector<RemoteDispatchRow>& RemoteDispatchTable() { return kRemote; }
const std::vector<LocalDispatchRow>& LocalDispatchTable() { return kLocal; }

// Walks the head-office table, then the store table, and collects the names through the local add,
// which drops empty and repeated ones. The list is built anew for each call and belongs to the
// caller.
std::vector<DispatchedHandler> DispatchedHandlers() {
  std::vector<DispatchedHandler> out;
  // Captures the result by reference, so the names already collected serve as the record of what
  // was seen. A name met a second time keeps the position and the kind of its first appearance,
  // even if the later row would call it as another kind.
  auto add = [&out](const std::string& name, HandlerKind kind) {
    // An empty name is normal: head-office rows without a global variant, such as STKIGP, leave
    // global_handler empty.
    if (name.empty()) return;
    // A plain scan instead of a set, because the result has to stay in table order. The cost grows
    // with the square of the number of names, which is of no weight for tables of this size.
    for (const DispatchedHandler& d : out)
      if (d.name == name) return;
    out.push_back({name, kind});
  };
  // Both names of a row are listed, whatever company parameter 65 says at the moment, since either
  // may be called once the parameter changes. For the first row this gives svexa_stkms_Process and
  // then svexa_gsmms_Process.
  for (const RemoteDispatchRow& r : kRemote) {
    add(r.handler, HandlerKind::kHeadOffice);
    add(r.global_handler, HandlerKind::kHeadOffice);
  }
  // Rows marked kMarkProcessed call nothing and are left out. With them gone, whatever is not an
  // upload must be a publisher, which the two-way choice below relies on; a new LocalAction needs
  // its own kind here, or it would be listed as a publisher.
  for (const LocalDispatchRow& r : kLocal)
    if (r.action != A::kMarkProcessed)
      add(r.handler, r.action == A::kUpload ? HandlerKind::kStoreUpload : HandlerKind::kPublisher);
  // Names only: whether a handler is registered under each of them is not looked up here.
  // HandlerRegistered answers that for a single name.
  return out;
}

// Asks for the parameter again at each call and keeps no copy here. Only a single capital "G"
// selects the global handlers; a small "g", a padded value or an empty one leaves the ordinary
// ones in use.
bool UseGlobalStock() { return ModuleParams.Get("CO", 65) == "G"; }

// Starts with a separator because it is meant to follow other text. StockCode "1001" with LinkCode
// "77" gives " - Stock Code : 1001 [77]"; with a blank LinkCode it ends after 1001.
std::string ItemDetail(const TTriggerRecord& trigger) {
  std::string detail = " - Stock Code : " + trigger.StockCode;
  // Trimming serves the test only. A link code of nothing but blanks adds no empty brackets, while
  // any other is shown as stored, so "77 " appears as "[77 ]".
  if (!Trim(trigger.LinkCode).empty()) detail += " [" + trigger.LinkCode + "]";
  return detail;
}

// Copies the template from left to right and swaps in a value wherever a known name stands between
// braces. Names are case-sensitive. It writes nothing to the record or the globals, so the same
// template can be expanded again, with whatever they hold by then.
std::string ExpandTriggerText(std::string_view tmpl, const TTriggerRecord& t, const std::string& detail) {
  std::string out;
  size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl[i] == '{') {
      size_t close = tmpl.find('}', i);
      // Without a closing brace there is no placeholder, and the opening one is copied as ordinary
      // text further down.
      if (close != std::string_view::npos) {
        std::string_view name = tmpl.substr(i + 1, close - i - 1);
        // Null means that the name is not known. A known field that happens to be empty still
        // gives a pointer, so its placeholder disappears from the text instead of staying visible.
        const std::string* value = nullptr;
        if (name == "TxTp")
          value = &t.TxTp;
        else if (name == "StockCode")
          value = &t.StockCode;
        else if (name == "LinkCode")
          value = &t.LinkCode;
        else if (name == "DocNo")
          value = &t.DocNo;
        else if (name == "Account")
          value = &t.Account;
        else if (name == "ReturnMsg")
          value = &t.ReturnMsg;
        else if (name == "Detail")
          value = &detail;
        else if (name == "VarPromErrorText")
          value = &VarPromErrorText;
        else if (name == "RebateErrorText")
          value = &RebateErrorText;
        // Declared outside the test for "Reason" because value may point to it until the text is
        // appended below. Inside that block it would be gone by then.
        std::string reason;
        if (name == "Reason") {
          // The handler's own text comes first, and the session's last error stands in only when
          // that text is blank. With ReturnMsg "No such group", "NOT Processed{Reason}" becomes
          // "NOT Processed", a carriage return and "No such group". If both are blank, reason
          // stays empty and the placeholder vanishes without leaving a stray line break.
          const std::string& why = !Trim(t.ReturnMsg).empty() ? t.ReturnMsg : SessionContext.LastError;
          if (!Trim(why).empty()) reason = "\r" + why;
          value = &reason;
        }
        if (value) {
          // The value goes straight to the output and reading resumes after the closing brace. A
          // ReturnMsg that itself contains "{DocNo}" is thus shown literally, and no value can
          // make the loop run on.
          out += *value;
          i = close + 1;
          continue;
        }
      }
    }
    // Takes ordinary characters and also the opening brace of an unknown name, so "{Foo}" comes
    // out unchanged. Moving on by one character, not past the closing brace, lets a later
    // placeholder still be found: with DocNo "12", "{x{DocNo}" gives "{x12".
    out += tmpl[i++];
  }
  return out;
}

}  // namespace tarvo
