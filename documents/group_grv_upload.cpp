/*
 * Describes, as data for the copy engine, how a goods-received voucher or return travels from the
 * store to head office. Eight reads fetch the voucher's tables under the store's key, a look at
 * head office decides whether to skip, and eight inserts write the rows under the trigger's
 * branch. The inserts name their reads by position, so the two lists must stay in step. For
 * returns, a hook adds a trigger row for a sister company to the same unit of work.
 */
#include "documents/group_grv_upload.h"

#include <string>
#include <utility>
#include <vector>

#include "core/data_modules.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "documents/group_accounts.h"
#include "documents/upload_tables.h"

namespace tarvo {

namespace {

using Keys = std::map<std::string, std::string>;

// A bare name carries the column as text, while :f and :i mark decimal and whole numbers. Branch
// is the exception to plain copying: it takes the trigger's Branch, not the stock branch in the
// store's row. All eight lists do this, which keeps header and companions under one key at head
// office.
constexpr const char* kSTKGRVHeadCols =
    "[CO], [Branch]=@Branch, [Account], [SubAccount], [TxTp], [GRVNo]:i, [GRVDate], [DocNo], [DocDate], "
    "[DocType], [DocReference], [DocTotalIncl]:f, [DocTotalExcl]:f, [DocTax]:f, [GRVTotalExcl]:f, "
    "[GRVTotalIncl]:f, [GRVTax]:f, [GRVDiscount]:f, [CreditorPost], [TaxIndicator], [Currency], [Rate]:f, "
    "[OrderNo]:i, [WH], [Driver], [TruckRegNo], [GRVStatus], [CreateDate], [CreateTime], [CreateUser], "
    "[CreateMacID], [AuthUser], [AuthDate], [AuthTime], [AuthMacID], [InvTotal]:f, [InvTax]:f, "
    "[SAPDocNo], [PostDate], [DueDate], [InvDate], [AP]:i, [DetailLines]:i, [Version], [InUse], "
    "[FreeStockGRV], [GRVTallyExcl]:f, [GRVTallyIncl]:f, [GRVReturnsExcl]:f, [GRVReturnsVAT]:f, "
    "[Tonnage]:f, [TonnageRebExcl]:f, [TonnageRebIncl]:f, [InterCO]";
// LineNo together with the voucher's key marks a line; claims, rebates and serial numbers carry
// the same LineNo to point back to it.
constexpr const char* kSTKGRVDetlCols =
    "[CO], [Branch]=@Branch, [Account], [SubAccount], [TxTp], [GRVNo]:i, [LineNo]:i, [StockCode], [LinkCode], "
    "[Description1], [Description2], [StockType], [WH], [RecvQty]:f, [RecvFreeQty]:f, [RecvPrice]:f, "
    "[RecvDiscount]:f, [RecvTotal]:f, [RecvTax]:f, [RecvNetUnit]:f, [RecvNNet]:f, [TaxRate]:f, [Units]:f, "
    "[RecvTaxCode], [RecvTotalIncl]:f, [RecvDocCharges]:f, [RecvDocDisc]:f, [PackSize], [SuppCode], "
    "[BarCode], [OrderQty]:f, [OrderFreeQty]:f, [OrderPrice]:f, [InvQty]:f, [InvFreeQty]:f, [InvPrice]:f, "
    "[InvTotal]:f, [InvDiscount]:f, [InvTax]:f, [SQMBox]:f, [Cases]:f, [ForeignCCY], [Rate]:f, "
    "[RebateCost]:f, [RebatenCost]:f, [InputRTotal], [InputITotal], [LinkQty]:f, [LinkCodeNetCost]:f, "
    "[DTODate], [DTOTime], [DTOUser], [DTOMacID], [BaseType], [BaseRef], [BaseLine]:i, [AP]:i, [GRVDate], "
    "[TaxIndicator], [ReturnLine], [InvLinkQty]:f, [RecvFreeLinkQty]:f, [InvFreeLinkQty]:f, "
    "[DocCharges]:f, [DocDiscounts]:f, [SerialTrack], [VirtualCard], [DocTallyExcl]:f, [DocTallyIncl]:f, "
    "[LineTallyExcl]:f, [LineTallyIncl]:f, [TonnageRebCosted]:f, [TonnageRebNonCosted]:f, [InvWeight]:f, "
    "[RecvWeight]:f, [ScaleItem], [ScaleType], [InvCases]:i, [RecvCases]:i, [Status]";
constexpr const char* kSTKGRVDClmCols =
    "[CO], [Branch]=@Branch, [Account], [TxTp], [GRVNo]:i, [LineNo]:i, [StockCode], [LinkCode], [Description1], "
    "[Description2], [SuppCode], [BarCode], [ClaimCode], [ClaimDesc], [Quantity]:f, [Price]:f, "
    "[Price1]:f, [Price2]:f, [NetPrice]:f, [Discount]:f, [Total]:f, [TaxAmount]:f, [TaxRate]:f, "
    "[VATCode], [Units]:i, [LinkQty]:f, [GLAccNo]:i, [GLSubAccNo]:i";
// SequenceNo sits beside LineNo because one line can have several rebates.
constexpr const char* kSTKGRVDRebCols =
    "[CO], [Branch]=@Branch, [Account], [SubAccount], [TxTp], [GRVNo]:i, [LineNo]:i, [StockCode], [LinkCode], "
    "[SequenceNo]:i, [RebateNo]:i, [RebateCode], [Description], [RebatePerc]:f, [RebateValue]:f, "
    "[Rebate]:f, [Quantity]:f, [RebateTotal]:f, [RebateVAT]:f, [ClaimMethod], [ClaimFreq], [Costed], "
    "[Settlement], [ProfitCalc], [DTODate], [DTOTime], [DTOUser], [DTOMacID], [Units]:i, [LinkQty]:f, "
    "[CostedToRebate], [BuyGroupAcc]";
constexpr const char* kSTKGRVDSerCols =
    "[CO], [Branch]=@Branch, [Account], [TxTp], [GRVNo]:i, [LineNo]:i, [StockCode], [Serialno], [RecvDate], "
    "[Period]:i, [ExpireDate], [LinkCode]";
// Charges belong to the voucher as a whole, so this list has no LineNo, and its read cannot be
// ordered by line. The same holds for the discounts and supplier documents below.
constexpr const char* kSTKGRVHChgCols =
    "[CO], [Branch]=@Branch, [Account], [TxTp], [GRVNo]:i, [ChgDesc], [ChgType], [ChgValue]:f, [ChgTotal]:f, "
    "[Costed], [GLAcNo], [ChgIncl]:f, [Supplier], [SubAccount], [ChgVAT]:f, [GLAccNo]:i, [GLSubAccNo]:i";
constexpr const char* kSTKGRVHDiscCols =
    "[CO], [Branch]=@Branch, [Account], [TxTp], [GRVNo]:i, [SeqNo]:i, [Description], [DiscMethod], [DiscType], "
    "[DiscValue]:f, [Discount]:f, [Costed], [DiscountVAT]:f, [DiscountIncl]:f, [Code], [GLAccNo]:i, "
    "[GLSubAccNo]:i";
constexpr const char* kSTKGRVHSuppCols =
    "[CO], [Branch]=@Branch, [Account], [TxTp], [GRVNo]:i, [Supplier], [Name], [DocNo], [DocTotalIncl]:f, "
    "[DocTotalExcl]:f, [DocTax]:f, [ClaimReason], [ClaimTotal]:f";

// A plain character pointer, so each use joins it to a std::string; two literals cannot be added
// together.
constexpr const char* kRoutine = "[svexa_stkgrv_Read_SourceGRV] ";

// One voucher: company, branch, creditor, type and number. The store keeps
// it under the login's stock branch, head office under the store's branch.
constexpr const char* kStoreVoucher =
    "WHERE [CO] = {CO} AND [Branch] = {StockBranch} AND [Account] = {Account} AND [TxTp] = {TxTp} "
    "AND [GRVNo] = {DocNo}";
// Differs from the store's clause only in the branch. With stock branch "010" and trigger branch
// "10", the voucher is read under "010" and looked for at head office under "10".
constexpr const char* kHeadOfficeVoucher =
    "WHERE [CO] = {CO} AND [Branch] = {Branch} AND [Account] = {Account} AND [TxTp] = {TxTp} AND [GRVNo] = {DocNo}";
// Only for tables that have a LineNo column.
constexpr const char* kByLine = "ORDER BY [LineNo]";

// A note made by L goes to the log and one made by R to the row's ReturnMsg, so a failure meant
// for both needs one of each.
CopyNote L(std::string text) { return {.text = std::move(text), .to = kToLog}; }
CopyNote R(std::string text) { return {.text = std::move(text), .to = kToReturnMsg}; }

// A read of one voucher table (its name in capitals in the statement and the
// texts); the log line and ReturnMsg of its error.
CopyRead VoucherRead(const std::string& table, size_t min_rows, std::string order_by, std::string log_text,
                     std::string return_text) {
  // The log text gets a carriage return before the error message, but the return text is joined to
  // it directly and so must bring its own separator, as in "Error Reading STKGRVHEAD : ".
  return {.table = table,
          .where = kStoreVoucher,
          .order_by = std::move(order_by),
          .min_rows = min_rows,
          .on_error = CopyNotes{L(std::move(log_text) + "\r{Msg}"), R(std::move(return_text) + "{Msg}")}};
}
// Accepts zero rows, because a voucher need not have claims, rebates, serial numbers, charges or
// discounts. GrvUploadDef raises the minimum for the lines.
CopyRead CompanionRead(const std::string& table, bool by_line) {
  const std::string text = kRoutine + std::string("Error Reading ") + table;
  return VoucherRead(table, 0, by_line ? kByLine : "", text, text + " : ");
}

// svexa_stkgrv_Check_InterCompany: a return to a creditor that is a sister
// company raises its GSMCRN row in the voucher's own unit of work.
bool svexa_stkgrv_Check_InterCompany(TTriggerRecord& t, const Keys&, const std::vector<db::ResultSet>&,
                                     WorkPart& part) {
  // Goods-received vouchers pass through here without a creditor lookup or an extra row.
  if (t.TxTp != "STKRTD") return true;
  const SqlRow creditor = CreditorAccount(t.Account);
  db::ResultSet rs;
  if (!ReadOrFail(Database::kStore, Select("[GroupCode]").From("CRDMaster").Gap(" ").Where(creditor, kPlainAnd), rs,
                  {.text = "SQL Error on Table: CRDMaster :-",
                   .row = &t,
                   .error_no = "999999",
                   .program = "Doz",
                   .routine = "svexa_stkgrv_Check_InterCompany"}))
    return false;
  if (rs.Empty()) return FailRow(t, "[" + t.TxTp + "] - Creditor NOT FOUND : " + t.Account, 0, 0);
  // An ordinary supplier is a success with nothing added; only the group accounts go on to raise a
  // trigger.
  if (!IsGroupAccount(TextOf(rs, 0, "GroupCode"), GroupMatch::kTrimmedParameter)) return true;

  // The creditor account is passed twice, as company and as branch of the sister company that is
  // to receive the row.
  GroupTrigger row = GroupTriggerFrom(t, "GSMCRN", t.Account, t.Account);
  row.create_mac = SessionContext.MacAddress;
  const std::string result = AddGroupTrigger(row, part);
  // The result is a text: "0" means the row was added to the part, and anything else is the reason
  // it was not, which is passed on in ReturnMsg.
  if (result != "0") {
    ShowErrorMessage(SessionContext.CO + " - " + SessionContext.SHCRD + " - " + t.Account);
    return FailRow(t, "[" + t.TxTp + "] - " + result, 0, 0);
  }
  return true;
}

}  // namespace

// Builds a fresh definition on each call, starting from the common store upload frame and filling
// in the reads, the skip rule, the hook and the inserts.
CopyDef GrvUploadDef() {
  CopyDef d = StoreUploadFrame(
      "STKGRV", "svexa_stkgrv_UploadGRV",
      "STKGRV/STKRTD: upload the voucher CO/StockBranch/Account/TxTp/DocNo (STKGRVHead and its seven companions) to "
      "head office under CO/Branch unless it is there; a return to a sister company raises GSMCRN in the same "
      "transaction");
  const std::string head = kRoutine + std::string("Error Reading STKGRVHEAD");
  // Positions 0 to 7 are used again below, by the settings for reads 0 and 1 and by the read
  // number of each insert. A table added in the middle shifts all that follow.
  d.sources.reads = {VoucherRead("STKGRVHEAD", 1, "", head, "Error Reading STKGRVHEAD : "),
                     CompanionRead("STKGRVDETL", true),
                     CompanionRead("STKGRVDCLM", true),
                     CompanionRead("STKGRVDREB", true),
                     CompanionRead("STKGRVDSER", true),
                     CompanionRead("STKGRVHCHG", false),
                     CompanionRead("STKGRVHDISC", false),
                     CompanionRead("STKGRVHSUPP", false)};
  d.sources.reads[0].on_empty = CopyNotes{R("STKGRVHead Record NOT Found")};
  // A voucher without lines is not uploaded, so the zero set by CompanionRead is replaced here and
  // given its own message.
  d.sources.reads[1].min_rows = 1;
  d.sources.reads[1].on_empty = CopyNotes{R("STKGRVDetl Record NOT FOUND")};
  // The header alone stands for the whole voucher: its companions are written in the same
  // transaction, so they need no lookup of their own.
  d.skip.when_found =
      CopyRead{.table = "STKGRVHEAD",
               .where = kHeadOfficeVoucher,
               .on_error = CopyNotes{L(kRoutine + std::string("Error Reading LOCAL STKGRVHEAD: {Msg}")),
                                     R(kRoutine + std::string("Error Reading LOCAL STKGRVHEAD\r{Msg}"))}};
  d.skip.on_found = {L("[{TxTp}] - GRV Document Already Uploaded : {DocNo}"), R("GRV Document Already Uploaded")};
  // Runs with the voucher's own WorkPart, which is how the sister company's trigger shares the
  // fate of the voucher.
  d.writes.also_write = svexa_stkgrv_Check_InterCompany;
  // Only the header is limited to its first row; the other inserts write a row for each one read.
  d.writes.inserts = {{.table = "STKGRVHead", .read = 0, .columns = kSTKGRVHeadCols, .first_row_only = true},
                      {.table = "STKGRVDetl", .read = 1, .columns = kSTKGRVDetlCols},
                      {.table = "STKGRVDClm", .read = 2, .columns = kSTKGRVDClmCols},
                      {.table = "STKGRVDReb", .read = 3, .columns = kSTKGRVDRebCols},
                      {.table = "STKGRVDSer", .read = 4, .columns = kSTKGRVDSerCols},
                      {.table = "STKGRVHChg", .read = 5, .columns = kSTKGRVHChgCols},
                      {.table = "STKGRVHDisc", .read = 6, .columns = kSTKGRVHDiscCols},
                      {.table = "STKGRVHSupp", .read = 7, .columns = kSTKGRVHSuppCols}};
  // One text covers a failure of any statement in the unit, the GSMCRN row included; {LastError}
  // tells which error it was.
  d.notes.on_insert_failed = {{.text = "[{TxTp}] - Failed to upload the voucher : {DocNo}\r{LastError}"}};
  return d;
}

}  // namespace tarvo
