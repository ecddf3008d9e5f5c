/*
 * Turns one debtor document held at head office into a creditor invoice in this store. A single
 * Invoice value is filled step by step: the keys come from the trigger row, the type from the
 * creditor account, the header and splits from head office, and the transaction number last. Each
 * step relies on what the earlier ones stored, so their order matters. A step that returns false
 * ends the run, and the rows are gathered in one WorkPart that runs as a unit at the end.
 */
#include "documents/group_creditor_invoice.h"

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "documents/group_accounts.h"

namespace tarvo {

namespace {

// What one call keeps.
struct Invoice {
  // The source fields and account are the document's keys at head office; creditor is an account
  // in this store. Only doc_no serves on both sides, since the invoice keeps the debtor document's
  // number.
  std::string source_co{}, source_branch{}, source_type{}, account{}, doc_no{}, creditor{};
  // Stands unless crdinv_Validate_CRDAccount finds a trade creditor, so that check has to come
  // before any row is built.
  std::string type = "CRDINN";
  db::ResultSet header{}, splits{};
  // Empty until crdinv_Write_CRDDoc draws it, so the Booking made for the earlier check has no
  // target number yet.
  std::string tx_no{};
};

// The invoice's record of its source: the debtor document's whole identity
// and content.
BookedDocument Booking(const Invoice& inv) {
  // Needs the header to hold a row, as date and total come from row 0. The doc_type is "CRDINV"
  // for both invoice types, so a change of the creditor's Trade between two runs does not change
  // the record's identity. Creditor "S01" with document "123" gives the target key "S01/123".
  return {.co = SessionContext.CO,
          .branch = SessionContext.SHCRD,
          .doc_type = "CRDINV",
          .target_key = inv.creditor + "/" + inv.doc_no,
          .target_no = inv.tx_no,
          .source = {inv.source_co, inv.source_branch, inv.source_type, inv.account, inv.doc_no},
          .content = DocumentContent(TextOf(inv.header, 0, "TranDate"), FloatOf(inv.header, 0, "AmountIncl"),
                                     inv.splits, {"GLAccNo:f", "GLSubAccNo:f", "AmountIncl:f", "VATAmount:f"}),
          .content_unrounded =
              DocumentContent(TextOf(inv.header, 0, "TranDate"), FloatOf(inv.header, 0, "AmountIncl"), inv.splits,
                              {"GLAccNo:f", "GLSubAccNo:f", "AmountIncl:f", "VATAmount:f"}, ContentForm::kUnrounded),
          .kept = Kept(TextOf(inv.header, 0, "TranDate"), FloatOf(inv.header, 0, "AmountIncl"),
                       TextOf(inv.header, 0, "Reference")),
          .source_table = kDebtorDocumentSource};
}

// Once only: this document booked already (booked), or an invoice of the
// creditor and number that is not this document's (refused).
bool crdinv_Check_Booked(TTriggerRecord& t, const Invoice& inv, bool& booked) {
  SqlRow keys = CreditorAccount(inv.creditor);
  keys.Text("DocNo", inv.doc_no);
  db::ResultSet rs;
  if (!ReadOrFail(Database::kStore,
                  Select("[TxTp], [TxNo], [DocumentDate], [AmountIncl], [Reference]")
                      .From("CRDDocHdr")
                      .Gap(" ")
                      .Where(keys, kPlainAnd),
                  rs, SqlReadError("CRDDocHdr", t)))
    return false;
  std::vector<HeldDocument> held;
  for (size_t r = 0; r < rs.RowCount(); ++r) {
    const std::string type = TextOf(rs, r, "TxTp");
    // The type is not among the keys but sorted out here. Both types count, because an earlier
    // invoice may have been written while the creditor's Trade was different. The date compared is
    // DocumentDate, which crdinv_Write_CRDDocHdr fills from the source's TranDate; the invoice's
    // own TranDate is the day of booking and would not match.
    if (type == "CRDINT" || type == "CRDINN")
      held.push_back({TextOf(rs, r, "TxNo"),
                      Kept(TextOf(rs, r, "DocumentDate"), FloatOf(rs, r, "AmountIncl"), TextOf(rs, r, "Reference"))});
  }
  const Booked found = CheckBooked(Booking(inv), held, false, t);
  // Three outcomes leave here: new gives true with booked false, already booked gives true with
  // booked true, and anything else gives false.
  booked = found == Booked::kBooked;
  return found == Booked::kNew || booked;
}

bool crdinv_Validate_CRDAccount(TTriggerRecord& t, Invoice& inv) {
  const SqlRow keys = CreditorAccount(inv.creditor);
  db::ResultSet rs;
  if (!ReadOrFail(Database::kStore,
                  Select("[Account], [Name], [Trade] ").From("CRDMaster").Gap(" ").Where(keys, kPlainAnd), rs,
                  {.text = "[crdinv_Validate_CRDAccount] SQL Error Reading : CRDMaster", .row = &t}))
    return false;
  if (rs.Empty()) return FailRow(t, "Creditors Manual Invoice : Creditor Account NOT FOUND : " + inv.creditor, 0, 0);
  // Sets the type that the header row and all split rows then share.
  if (TextOf(rs, 0, "Trade") == "Y") inv.type = "CRDINT";
  return true;
}

bool crdinv_GetSourceData(TTriggerRecord& t, Invoice& inv) {
  // The same five keys select the header and its splits, so both reads concern one document.
  const SqlRow keys = SqlRow::Bracketed()
                          .Text("CO", inv.source_co)
                          .Text("Branch", inv.source_branch)
                          .Text("TxTp", inv.source_type)
                          .Text("Account", inv.account)
                          .Text("DocNo", inv.doc_no);
  const std::string which = inv.source_co + "/" + inv.source_branch + " - " + inv.doc_no;
  // False means the read failed. A read that finds nothing still returns true, so the caller tests
  // for empty rows itself.
  auto read = [&](const std::string& table, std::string_view and_sep, db::ResultSet& rows) {
    return ReadOrFail(Database::kHeadOffice, Select().From(table).Gap(" ").Where(keys, and_sep), rows,
                      {.text = "SQL Error on Table: " + table + " :-",
                       .row = &t,
                       .error_no = "999999",
                       .program = "Doz",
                       .routine = "crdinv_GetSourceData"});
  };
  if (!read("DEBDocHdr", kAlignedAnd, inv.header)) return false;
  if (inv.header.Empty()) return FailRow(t, "Source Data NOT FOUND : " + which, 0, 0);
  if (!read("DEBDocSplitGL", kPlainAnd, inv.splits)) return false;
  // A document without splits is refused, as the invoice would have no ledger lines.
  if (inv.splits.Empty()) return FailRow(t, "Source Data GL Splits NOT FOUND : " + which, 0, 0);
  return true;
}

void crdinv_Write_CRDDocHdr(const Invoice& inv, const std::string& today, WorkPart& part) {
  // Takes the first header row; crdinv_GetSourceData has made sure there is one.
  const ResultRow h(inv.header, 0);
  SqlRow row = SqlRow::Bracketed();
  row.Text("CO", SessionContext.CO).Text("Branch", SessionContext.SHCRD).Text("TxTp", inv.type);
  row.Text("TxNo", inv.tx_no).Text("Account", inv.creditor).Text("MainAccount", "");
  row.Text("SourceBranch", SessionContext.Branch).Text("TranDate", today).Text("PostDate", today);
  // The debtor document's date becomes both the document date and the due date, while TranDate and
  // PostDate are the server's today.
  row.Field("DocumentDate", h.Get("TranDate"), Reading::kText)
      .Field("PayDueDate", h.Get("TranDate"), Reading::kText)
      .Text("DocNo", inv.doc_no);
  // These columns bear the same name in both tables, so one name serves to read and to write.
  for (const char* c : {"Reference", "Details", "VATIndicator", "VATCode"}) row.Field(c, h.Get(c), Reading::kText);
  row.Text("GRVNo", "0")
      .Text("GRVDate", today)
      .Field("VATRate", h.Get("VATRate"), Reading::kFloat)
      .Text("ExtendedTerms", "0");
  // Amounts are carried over with their sign and without recalculation.
  for (const char* c : {"AmountExcl", "AmountIncl", "AmountVAT", "Discount", "DiscountVAT"})
    row.Field(c, h.Get(c), Reading::kFloat);
  row.Text("PostGLAccNo", "0").Text("Allocated", "0").Text("Status", "O");
  row.Text("DTODate", today).Text("DTOTime", GetTimeStr()).Text("DTOUser", "TVStoreSvr");
  row.Text("DTOMacID", SessionContext.ComputerName);
  for (const char* c : {"AuthDate", "AuthTime", "AuthUser", "AuthMacID"}) row.Text(c, "");
  row.Field("DiscountVATRate", h.Get("DiscountVATRate"), Reading::kFloat)
      .Text("ReasonCode", "")
      .Field("Notes", h.Get("Notes"), Reading::kText);
  AppendInsert(part.Open(), "CRDDocHdr", row);
  part.Close();
}

// The split's Amount is its AmountIncl whatever the document's VATIndicator.
void crdinv_Write_CRDDocSplitGL(const Invoice& inv, size_t split, WorkPart& part) {
  const db::ResultSet& s = inv.splits;
  SqlRow row = SqlRow::Bracketed();
  row.Text("CO", SessionContext.CO).Text("Branch", SessionContext.SHCRD).Text("TxTp", inv.type);
  // The number and account repeat those of the header row, which is what ties a split to its
  // invoice.
  row.Text("TxNo", inv.tx_no).Text("Account", inv.creditor).Text("GLSplitNo", inv.tx_no);
  row.Field("GLAccNo", s.Get(split, "GLAccNo"), Reading::kInteger);
  row.Field("GLSubAccNo", s.Get(split, "GLSubAccNo"), Reading::kInteger);
  row.Field("GLAccDesc", s.Get(split, "GLAccDesc"), Reading::kText);
  row.Field("VATAmount", s.Get(split, "VATAmount"), Reading::kFloat);
  row.Field("Amount", s.Get(split, "AmountIncl"), Reading::kFloat);
  row.Text("SourceBranch", SessionContext.Branch);
  row.Field("Details", s.Get(split, "Details"), Reading::kText);
  row.Text("DocNo", inv.doc_no);
  AppendInsert(part.Open(), "CRDDocSplitGL", row);
  part.Close();
}

bool crdinv_Write_CRDDoc(TTriggerRecord& t, Invoice& inv) {
  // Drawn before any row is built, because the header, the splits and the booking record all carry
  // it.
  if (!DrawDocumentNumber(SessionContext.CO, SessionContext.SHCRD, "CRD", "TXNO", t,
                          "Creditors Manual Invoice : Failed to Generate Transaction Number : [" + SessionContext.CO +
                              "] " + SessionContext.SHCRD,
                          inv.tx_no))
    return false;
  const std::string today = GetServerDate(0);
  WorkPart part;
  crdinv_Write_CRDDocHdr(inv, today, part);
  for (size_t r = 0; r < inv.splits.RowCount(); ++r) crdinv_Write_CRDDocSplitGL(inv, r, part);
  // Booking is built again now that tx_no is known. The record joins the same part as the invoice
  // rows, so a failed write leaves neither behind and the trigger can be run again.
  AddBooked(Booking(inv), part);
  if (RunUnitOfWork(Database::kStore, {part})) return true;
  return FailRow(
      t, "[" + t.TxTp + "] - Failed to add Creditor Manual Invoice : " + inv.doc_no + "\r" + SessionContext.LastError,
      0, 0);
}

}  // namespace

bool crdinv_Create_ManualInvoice(TTriggerRecord& t) {
  t.ReturnMsg.clear();
  Invoice inv{.source_co = t.Text1,
              .source_branch = t.Text2,
              .source_type = t.StockCode,
              .account = t.Account,
              .doc_no = t.DocNo,
              .creditor = t.Text3};
  // The creditor check settles the type, and the source read supplies the date, total and splits
  // that the booked check compares.
  if (!crdinv_Validate_CRDAccount(t, inv) || !crdinv_GetSourceData(t, inv)) return false;
  bool booked = false;
  if (!crdinv_Check_Booked(t, inv, booked)) return false;
  // For a document booked already this returns true before a number is drawn.
  return booked || crdinv_Write_CRDDoc(t, inv);
}

}  // namespace tarvo
