#include "documents/vouchers.h"

#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/records/svrtrig.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo {

namespace {

using namespace readings;

struct VoucherColumn {
  const char* name;
  Reading reading;
};

// POSVouchers in statement order.
constexpr VoucherColumn kVoucherColumns[] = {
    {"CO", kText},
    {"VoucherBranch", kText},
    {"VoucherNo", kText},
    {"VoucherType", kText},
    {"DateCreated", kText},
    {"VoucherExpDate", kText},
    {"Amount", kFloat},
    {"VAT", kFloat},
    {"VoucherTxTp", kText},
    {"Status", kText},
    {"DocTxTp", kText},
    {"DocNo", kText},
    {"TillNo", kText},
    {"Account", kText},
    {"Name", kText},
    {"Address1", kText},
    {"Address2", kText},
    {"Address3", kText},
    {"Address4", kText},
    {"Phone", kText},
    {"IDNo", kText},
    {"Description", kText},
    {"PaidDate", kText},
    {"PaidTillNo", kText},
    {"PaidTxTp", kText},
    {"PaidDocNo", kText},
    {"Cashed", kText},
    {"BaseBranch", kText},
    {"BaseVoucherNo", kText},
    {"BaseVoucherAmnt", kFloat},
    {"TargetBranch", kText},
    {"TargetVoucherNo", kText},
    {"TargetVoucherAmnt", kFloat},
    {"DTODate", kText},
    {"DTOTime", kText},
    {"DTOUser", kText},
    {"DTOMacID", kText},
    {"VoucherKey", kText},
    {"PensionNo", kText},
    {"ExternalNo", kText},
    {"HandlingFee", kFloat},
    {"RetnCounterNo", kText},
    {"OrigInvoiceNo", kText},
    {"PickUpDate", kText},
    {"PickUpTime", kText},
    {"CashupNo", kInteger},
    {"PickupTill", kText},
    {"EmptiesVerified", kText},
    {"ReferenceNo", kText},
    {"EMail", kText},
    {"OrderNo", kInteger},
    {"BufferPeriod", kInteger},
};
static_assert(std::size(kVoucherColumns) == 52);

// What a redemption changes in a voucher the target holds already.
constexpr const char* kRedeemedColumns[] = {"Status", "PaidDate", "PaidTillNo", "PaidTxTp", "PaidDocNo",
                                            "Cashed", "DTODate",  "DTOTime",    "DTOUser",  "DTOMacID"};

// Head office never receives this one from a store.
constexpr std::string_view kStoreOnlyColumn = "BufferPeriod";

struct VoucherKey {
  std::string voucher_no, account;
  int32_t order_no = 0;
};

// The key of the trigger; false with the text when DocNo is no order number.
bool ReadKey(TTriggerRecord& t, VoucherKey& key) {
  key.voucher_no = Trim(t.StockCode);
  key.account = Trim(t.Account);
  std::optional<int64_t> number;
  try {
    if (IsWholeNumber(t.DocNo)) number = StrToInt(t.DocNo);
  } catch (const std::exception&) {
    // out of range: no order number either
  }
  if (!number || *number < std::numeric_limits<int32_t>::min() || *number > std::numeric_limits<int32_t>::max())
    return FailRow(t, "[" + t.TxTp + "] - Voucher Order Number is not a whole number : " + t.DocNo);
  key.order_no = static_cast<int32_t>(*number);
  return true;
}

SqlRow KeyRow(const VoucherKey& key) {
  return SqlRow().Text("VoucherNo", key.voucher_no).Text("Account", key.account).Int("OrderNo", key.order_no);
}

// The voucher in database; false (with the text) when it is missing or the
// read fails.
bool ReadVoucher(Database database, TTriggerRecord& t, const VoucherKey& key, db::ResultSet& voucher) {
  if (!ReadOrFail(database, Select().From("POSVouchers").Gap(" ").Where(KeyRow(key), kPlainAnd), voucher,
                  {.text = "[" + t.TxTp + "] SQL Error Reading POSVouchers : ", .row = &t}))
    return false;
  if (voucher.Empty()) return FailRow(t, "Voucher : " + key.voucher_no + "  NOT Found", 0, 0);
  return true;
}

// Update-or-insert of the first row of voucher into database, by the key.
std::string VoucherUpsert(Database database, const VoucherKey& key, const db::ResultSet& voucher,
                          bool with_store_only) {
  const SqlRow keys = KeyRow(key);
  SqlRow set(SqlRow::kBracketed), insert(SqlRow::kBracketed);
  for (const char* c : kRedeemedColumns) set.Field(c, voucher.Get(0, c), kText);
  for (const VoucherColumn& c : kVoucherColumns)
    if (with_store_only || c.name != kStoreOnlyColumn) insert.Field(c.name, voucher.Get(0, c.name), c.reading);
  std::string sql;
  AppendUpsert(
      sql, DatabaseConnection(database).dialect(),
      {.table = "POSVouchers", .keys = keys, .insert = insert, .set = &set, .and_sep = kPlainAnd, .probe = "RECID"});
  return sql;
}

// The handler's start: the key of t, the voucher read in from and its
// update-or-insert into to added to work.
bool ComposeVoucher(TTriggerRecord& t, Database from, Database to, VoucherKey& key, WorkPart& work) {
  db::ResultSet voucher;
  if (!ReadKey(t, key) || !ReadVoucher(from, t, key, voucher)) return false;
  // Only a store keeps BufferPeriod.
  work.Add(VoucherUpsert(to, key, voucher, to == Database::kStore));
  return true;
}

// Adds to work one "POSVVR" row per other trading branch of the group.
bool svexa_posvvu_Add_VVRTriggers(TTriggerRecord& t, const VoucherKey& key, WorkPart& work) {
  db::ResultSet branches;
  const SqlRow trading = SqlRow().Text("TradingBranch", "Y").Compare("BranchCategory", "<>", "H");
  if (!ReadOrFail(Database::kHeadOffice,
                  Select("CO, Branch ").From("SysBranch").Where(trading, kPlainAnd).OrderBy("CO "), branches,
                  {.text = "SQL Error on Table: SYSBranch :-", .row = &t, .error_no = "999999", .program = "Doz"}))
    return false;
  if (branches.Empty()) return FailRow(t, "[" + t.TxTp + "] - No trading branch found in SysBranch", 0, 0);

  // A branch whose announcement of this voucher is still open needs no second
  // one (a run repeated after its commit): it reads the voucher when it runs.
  const SqlRow open = SqlRow(SqlRow::kBracketed)
                          .Text("TxTp", "POSVVR")
                          .Text("Status", "0")
                          .Text("StockCode", key.voucher_no)
                          .Text("Account", key.account)
                          .Text("DocNo", IntToStr(key.order_no));
  db::ResultSet announced;
  if (!ReadOrFail(Database::kHeadOffice, Select("[CO], [Branch]").From("SvrTrig").Where(open), announced,
                  SqlReadError("SvrTrig", t)))
    return false;
  auto is_announced = [&announced](const std::string& co, const std::string& branch) {
    for (size_t r = 0; r < announced.RowCount(); ++r)
      if (TextOf(announced, r, "CO") == co && TextOf(announced, r, "Branch") == branch) return true;
    return false;
  };

  TSvrTrig trigger(DatabaseConnection(Database::kStore));
  std::optional<std::string> date;
  for (size_t r = 0; r < branches.RowCount(); ++r) {
    const std::string co = TextOf(branches, r, "CO"), branch = TextOf(branches, r, "Branch");
    if (co == SessionContext.CO && branch == SessionContext.Branch) continue;  // the redeeming store
    if (is_announced(co, branch)) continue;
    if (!date) date = GetServerDate(0);
    trigger.Prepare();
    trigger.CO = co;
    trigger.Branch = branch;
    trigger.TxTp = "POSVVR";
    trigger.StockCode = key.voucher_no;
    trigger.Account = key.account;
    trigger.DocNo = IntToStr(key.order_no);
    trigger.CreateDate = *date;
    trigger.CreateTime = GetTimeStr();
    trigger.CreateUser = SessionContext.UserCode;
    trigger.CreateMacID = SessionContext.ComputerName;
    const std::string result = trigger.GenerateSQL();
    if (result != "0") {
      std::string text = "[";
      text.append(t.TxTp).append("] - POSVVR trigger for ").append(co).append("/").append(branch);
      return FailRow(t, text.append(" refused : ").append(result));
    }
    work.Add(trigger.ReturnSQL());
  }
  return true;
}

}  // namespace

std::string VoucherColumnSpec() {
  std::string spec;
  for (const VoucherColumn& c : kVoucherColumns) {
    if (!spec.empty()) spec += ", ";
    spec += std::string("[") + c.name + "]";
    if (c.reading == kInteger) spec += ":i";
    if (c.reading == kFloat) spec += ":f";
  }
  return spec;
}

bool svexa_posvvu_Process(TTriggerRecord& t) {
  VoucherKey key;
  WorkPart work;
  if (!ComposeVoucher(t, Database::kStore, Database::kHeadOffice, key, work)) return false;
  // The announcements commit with the voucher they announce, or neither does.
  if (!svexa_posvvu_Add_VVRTriggers(t, key, work)) return false;
  if (!RunUnitOfWork(Database::kHeadOffice, {work})) return false;
  t.Status = "9";
  return true;
}

bool svexa_posvvr_Process(TTriggerRecord& t) {
  VoucherKey key;
  WorkPart work;
  if (!ComposeVoucher(t, Database::kHeadOffice, Database::kStore, key, work)) return false;
  return RunUnitOfWork(Database::kStore, {work});
}

}  // namespace tarvo
