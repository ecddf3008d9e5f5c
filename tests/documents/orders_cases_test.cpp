// One case per path of the purchase-order, deal and voucher handlers: rows of
// the source database, rows of the target before, the trigger, the target
// rows and the outcome expected. Each case runs through the real pass of its
// row (the store pass for uploads, the head-office pass otherwise), then under
// the fault seam: a statement error at every database call in turn leaves
// the target with its old rows or the new ones and the row with a reason;
// lock waits and lost links never fail the row; and a run repeated after its
// commit (a crash before the write-back) ends with the same rows.
#include <gtest/gtest.h>

#include <ostream>

#include "core/strings.h"
#include "core/triggers/passes.h"
#include "documents/order_deal_voucher_tables.h"
#include "tests/documents/orders_fixture.h"
#include "tests/support/anomaly.h"
#include "tests/support/engine_cases.h"
#include "tests/support/whole_rows.h"

namespace tarvo::test {
namespace {

// Drives the purchase-order, supplier-deal and voucher handlers from one table of cases, on both
// engines, and compares the target's rows as text. Reset fills the two databases from a case, sets
// the shared LocalTrigger or RemoteTrigger and inserts the trigger row; RunPass sends that row
// through its pass; Target then reads the result with the case's own query. The five tests share
// this path and differ in what surrounds the pass: a whole-row comparison, neighbouring rows,
// statement errors, outages, or a handler call already committed. Each of them starts with Reset,
// because the later steps rely on the state it leaves.
struct OrderCase {
  const char* name;
  bool store_row;  // a store row (an upload), else a head-office row
  const char* txtp;
  // This and the next two keys go into the trigger as written, blanks and leading zeros included.
  // One redeemed-voucher case passes " V1 ", "ACC " and "00042" and still expects voucher V1 of
  // ACC, order 42.
  const char* stock_code;
  const char* account;
  const char* doc_no;
  const char* source;    // rows of the source database
  const char* target;    // rows of the target database before
  // Comma-separated without blanks, since Split does not trim. A table that source or target fills
  // must be listed here: the fault sweeps call Reset many times on the same databases, and rows
  // left from the last run would pile up.
  const char* clear;     // tables the case uses, emptied in both databases first
  const char* query;     // on the target
  // Columns are joined by | and rows by ; in the order the query sorts them. For a refused row
  // this is normally the target's old content, which shows that the refusal wrote nothing.
  const char* expected;  // ... after the row
  const char* status;    // the row's Status after a clean pass
  const char* text;      // ... and its ReturnMsg
};

// All ten tables are emptied, also those a case does not fill, because kOrderQuery reads every one
// of them and a leftover row would show up in the result.
constexpr const char* kOrderTables =
    "PUROrdHdr,PUROrdHdrClaim,PUROrdHdrDis,PUROrdHdrRule,PUROrdDet,PUROrdDetClaim,PUROrdDetDis,PUROrdDetPrice,"
    "PUROrdDetSizes,PUROrdDiary";
// The first column tags the table a row came from. UNION ALL keeps duplicates, so a row copied
// twice appears twice. IFNULL tells a NULL from a written 0: an old header reads "/", one copied
// from NULL totals reads "0/0". SubAccount shows "-" for NULL, which is how the cases see that an
// upload leaves it out (12/-) while a download carries it (12/X).
constexpr const char* kOrderQuery =
    "SELECT 'H', Account, OrderNo, Name, IFNULL(TotalExcl, '') || '/' || IFNULL(DetailLines, '') FROM PUROrdHdr "
    "UNION ALL SELECT 'HC', Account, OrderNo, ClaimCode, AmountExcl FROM PUROrdHdrClaim "
    "UNION ALL SELECT 'HD', Account, OrderNo, SequenceNo, IFNULL(SubAccount, '-') FROM PUROrdHdrDis "
    "UNION ALL SELECT 'HR', Account, OrderNo, Supplier, OrderDays FROM PUROrdHdrRule "
    "UNION ALL SELECT 'L', Account, OrderNo, StockCode, Quantity || '/' || IFNULL(SubAccount, '-') FROM PUROrdDet "
    "UNION ALL SELECT 'LC', Account, OrderNo, ClaimCode, AmountExcl FROM PUROrdDetClaim "
    "UNION ALL SELECT 'LD', Account, OrderNo, StockCode, IFNULL(SubAccount, '-') FROM PUROrdDetDis "
    "UNION ALL SELECT 'LP', Account, OrderNo, PriceCode, Excl FROM PUROrdDetPrice "
    "UNION ALL SELECT 'LS', Account, OrderNo, SizeCode, Quantity FROM PUROrdDetSizes "
    "UNION ALL SELECT 'Y', Account, OrderNo, Notes, '' FROM PUROrdDiary ORDER BY 1, 2, 3, 4, 5";
// Order 7 of supplier SUP1 as its source holds it.
constexpr const char* kOrder7 =
    "INSERT INTO PUROrdHdr (CO, Branch, Account, OrderNo, Name, TotalExcl, DetailLines) VALUES "
    "('A','01','SUP1',7,'O''Hara',100.5,2);"
    "INSERT INTO PUROrdHdrDis (CO, Branch, Account, SubAccount, OrderNo, SequenceNo) VALUES ('A','01','SUP1','X',7,1);"
    "INSERT INTO PUROrdHdrRule (CO, Branch, Account, OrderNo, Supplier, OrderDays) VALUES ('A','01','SUP1',7,'S',14);"
    "INSERT INTO PUROrdDet (CO, Branch, Account, SubAccount, OrderNo, StockCode, Quantity, DTOTime) VALUES "
    "('A','01','SUP1','X',7,'S1',12,'10:15:30'),('A','01','SUP1','X',7,'S2',NULL,'10:15:31');"
    "INSERT INTO PUROrdDetDis (CO, Branch, Account, SubAccount, OrderNo, StockCode) VALUES "
    "('A','01','SUP1','X',7,'S1');"
    "INSERT INTO PUROrdDetPrice (CO, Branch, Account, OrderNo, PriceCode, Excl) VALUES ('A','01','SUP1',7,'P1',9.99);";
// The target's old copy of order 7, with a diary; order 8 and supplier SUP2 stay.
constexpr const char* kOldOrder7 =
    "INSERT INTO PUROrdHdr (CO, Branch, Account, OrderNo, Name) VALUES ('A','01','SUP1',7,'old'),"
    "('A','01','SUP1',8,'eight'),('A','01','SUP2',7,'other');"
    "INSERT INTO PUROrdHdrClaim (CO, Branch, Account, OrderNo, ClaimCode, AmountExcl) VALUES "
    "('A','01','SUP1',7,'C0',1);"
    "INSERT INTO PUROrdDet (CO, Branch, Account, OrderNo, StockCode, Quantity) VALUES ('A','01','SUP1',7,'OLD',1),"
    "('A','01','SUP1',8,'E1',8);"
    "INSERT INTO PUROrdDetSizes (CO, Branch, Account, OrderNo, SizeCode, Quantity) VALUES ('A','01','SUP1',7,'XL',2);"
    "INSERT INTO PUROrdDiary (CO, Branch, Account, OrderNo, Notes) VALUES ('A','01','SUP1',7,'called');";
// The result of kOrderQuery while kOldOrder7 is untouched, expected when an upload has no lines or
// a download finds no order. Order 8 and SUP2's order 7 each share one key with the replaced
// order, so a delete that missed the supplier or the order number would remove one of them.
constexpr const char* kOldOrder7Rows =
    "H|SUP1|7|old|/;H|SUP1|8|eight|/;H|SUP2|7|other|/;HC|SUP1|7|C0|1;L|SUP1|7|OLD|1/-;L|SUP1|8|E1|8/-;"
    "LS|SUP1|7|XL|2;Y|SUP1|7|called|";

// Order 7 with claims on the header and the line and sizes of the line; the
// numbers of its header, its discount, its rule and its second claim, price
// and size are NULL (written as 0).
constexpr const char* kOrder7Claims =
    "INSERT INTO PUROrdHdr (CO, Branch, Account, OrderNo, Name, TotalExcl, DetailLines) VALUES "
    "('A','01','SUP1',7,'Claims',NULL,NULL);"
    "INSERT INTO PUROrdHdrClaim (CO, Branch, Account, OrderNo, ClaimCode, ClaimDesc, AmountExcl, DealNo) VALUES "
    "('A','01','SUP1',7,'C1','Claim one',5,3),('A','01','SUP1',7,'C2','Claim two',NULL,NULL);"
    "INSERT INTO PUROrdHdrDis (CO, Branch, Account, SubAccount, OrderNo, SequenceNo, Discount) VALUES "
    "('A','01','SUP1','X',7,NULL,NULL);"
    "INSERT INTO PUROrdHdrRule (CO, Branch, Account, OrderNo, Supplier, OrderDays) VALUES "
    "('A','01','SUP1',7,'R',NULL);"
    "INSERT INTO PUROrdDet (CO, Branch, Account, SubAccount, OrderNo, StockCode, Quantity) VALUES "
    "('A','01','SUP1','X',7,'S1',12);"
    "INSERT INTO PUROrdDetClaim (CO, Branch, Account, OrderNo, LineNo, StockCode, ClaimCode, AmountExcl, Dealno) "
    "VALUES ('A','01','SUP1',7,1,'S1','K1',2,3),('A','01','SUP1',7,NULL,'S1','K2',NULL,NULL);"
    "INSERT INTO PUROrdDetPrice (CO, Branch, Account, OrderNo, LineNo, StockCode, PriceCode, Excl) VALUES "
    "('A','01','SUP1',7,NULL,'S1','P2',NULL);"
    "INSERT INTO PUROrdDetSizes (CO, Branch, Account, OrderNo, LineNo, StockCode, SizeCode, Quantity) VALUES "
    "('A','01','SUP1',7,1,'S1','M',3),('A','01','SUP1',7,NULL,'S1','S',NULL);";

// Department and variant rows are cleared too, although kDealQuery does not read them;
// kDealGroupsQuery does, and both kinds of case work on the same tables.
constexpr const char* kDealTables = "PURDealHdr,PURDealDet,PURDealProd,PURDealDept,PURDealVariant,PURDealCategory";
// Categories are read although kDeal7 has none: the store's old category K must be gone after a
// replacement, and must still be there after a close. The lines carry no deal number in the
// result, so only the header rows show which deal is stored.
constexpr const char* kDealQuery =
    "SELECT 'H', CO, Branch, Dealno, Status || '/' || Description FROM PURDealHdr "
    "UNION ALL SELECT 'D', CO, Branch, SeqNo, Rebateperc FROM PURDealDet "
    "UNION ALL SELECT 'P', CO, Branch, SeqNo, StockCode || '/' || Units FROM PURDealProd "
    "UNION ALL SELECT 'C', CO, Branch, SeqNo, CatCode FROM PURDealCategory ORDER BY 1, 2, 3, 4, 5";
// Deal 7 of supplier SUP1 at head office: a header, three rebate lines, two
// products; a line and a product have NULL numbers (written as 0).
constexpr const char* kDeal7 =
    "INSERT INTO PURDealHdr (CO, Branch, Account, DealNo, Description, Status) VALUES "
    "('A','01','SUP1',7,'Deal','O'),('A','01','SUP1',8,'Eight','O');"
    "INSERT INTO PURDealDet (CO, Branch, Account, DealNo, SeqNo, RebatePerc) VALUES ('A','01','SUP1',7,1,2.5),"
    "('A','01','SUP1',7,2,NULL),('A','01','SUP1',7,NULL,3);"
    "INSERT INTO PURDealProd (CO, Branch, Account, DealNo, SeqNo, StockCode, Units) VALUES "
    "('A','01','SUP1',7,1,'S1',6),('A','01','SUP1',7,NULL,'S2',NULL);";
// Deal 7 with departments, variants and categories; the second and third of
// each have NULL numbers (written as 0).
constexpr const char* kDeal7Groups =
    "INSERT INTO PURDealHdr (CO, Branch, Account, DealNo, Description, Status) VALUES ('A','01','SUP1',7,'Deal','O');"
    "INSERT INTO PURDealDet (CO, Branch, Account, DealNo, SeqNo, RebatePerc) VALUES ('A','01','SUP1',7,1,2.5);"
    "INSERT INTO PURDealDept (CO, Branch, Account, DealNo, SeqNo, DeptCode, DiscountPerc) VALUES "
    "('A','01','SUP1',7,1,'D1',4),('A','01','SUP1',7,2,'D2',NULL),('A','01','SUP1',7,NULL,'D3',1);"
    "INSERT INTO PURDealVariant (CO, Branch, Account, DealNo, SeqNo, VariantCode, DiscountPerc) VALUES "
    "('A','01','SUP1',7,1,'V1',5),('A','01','SUP1',7,2,'V2',NULL),('A','01','SUP1',7,NULL,'V3',1);"
    "INSERT INTO PURDealCategory (CO, Branch, Account, DealNo, SeqNo, CatNo, CatCode, DiscountPerc) VALUES "
    "('A','01','SUP1',7,2,4,'K2',6),('A','01','SUP1',7,3,NULL,'K3',NULL),('A','01','SUP1',7,NULL,5,'K4',1);";
// Takes in departments and variants and leaves out products, which kDeal7Groups does not fill. A
// category shows CatNo, CatCode and DiscountPerc together, so the NULL numbers of K3 read 0/K3/0.
// A NULL left in place would turn the whole joined text into NULL, because || with a NULL operand
// gives NULL.
constexpr const char* kDealGroupsQuery =
    "SELECT 'H', CO, Branch, Dealno, Status || '/' || Description FROM PURDealHdr "
    "UNION ALL SELECT 'D', CO, Branch, SeqNo, Rebateperc FROM PURDealDet "
    "UNION ALL SELECT 'DP', CO, Branch, SeqNo, DeptCode || '/' || DiscountPerc FROM PURDealDept "
    "UNION ALL SELECT 'V', CO, Branch, SeqNo, VariantCode || '/' || DiscountPerc FROM PURDealVariant "
    "UNION ALL SELECT 'C', CO, Branch, SeqNo, CatNo || '/' || CatCode || '/' || DiscountPerc FROM PURDealCategory "
    "ORDER BY 1, 2, 3, 4, 5";
constexpr const char* kDeal7Rows = "D|A|01|0|3;D|A|01|1|2.5;D|A|01|2|0;H|A|01|7|O/Deal;P|A|01|0|S2/0;P|A|01|1|S1/6";
// The store's old copy of deal 7, with a category, and deal 9.
constexpr const char* kOldDeal7 =
    "INSERT INTO PURDealHdr (CO, Branch, Account, DealNo, Description, Status) VALUES "
    "('A','01','SUP1',7,'Old','O'),('A','01','SUP1',9,'Nine','O');"
    "INSERT INTO PURDealDet (CO, Branch, Account, DealNo, SeqNo, RebatePerc) VALUES ('A','01','SUP1',7,1,1),"
    "('A','01','SUP1',7,2,1),('A','01','SUP1',7,3,1);"
    "INSERT INTO PURDealCategory (CO, Branch, Account, DealNo, SeqNo, CatCode) VALUES ('A','01','SUP1',7,1,'K');";
// Expected when head office lacks the deal or has it without rebate lines. A successful close
// differs from this in one place only: the header of deal 7 goes from O/Old to C/Old, keeping the
// store's description and lines.
constexpr const char* kOldDeal7Rows = "C|A|01|1|K;D|A|01|1|1;D|A|01|2|1;D|A|01|3|1;H|A|01|7|O/Old;H|A|01|9|O/Nine";

// V rows are vouchers, T rows the POSVVR triggers raised by a redeemed voucher. The case's own
// trigger never shows among them, since it lies in the source database and this runs on the
// target. A "-" stands for NULL and nothing for a blank text: a voucher copied from NULL values
// reads A//, an untouched old one A/-/-.
constexpr const char* kVoucherQuery =
    "SELECT 'V', VoucherNo, OrderNo, Status || '/' || IFNULL(PaidDate, '-') || '/' || IFNULL(Name, '-'), "
    "IFNULL(Amount, '-') || '/' || IFNULL(BufferPeriod, '-') FROM POSVouchers "
    "UNION ALL SELECT 'T', CO || '/' || Branch, StockCode || '/' || Account || '/' || DocNo, Status, "
    "CreateUser || '/' || CreateMacID FROM SvrTrig WHERE TxTp = 'POSVVR' ORDER BY 1, 2, 3";
// Voucher V1 of account ACC, order 42, as the redeeming store holds it.
constexpr const char* kRedeemedV1 =
    "INSERT INTO POSVouchers (CO, VoucherNo, Account, OrderNo, Status, PaidDate, Name, Amount, BufferPeriod) VALUES "
    "('A','V1','ACC',42,'R','2026/01/13','store name',50,3),('A','V2','ACC',42,'A',NULL,'two',50,3);";
// Also serves as the store's old copy in a POSVVR case. Its name differs from kRedeemedV1's and
// its BufferPeriod is NULL, so an update shows what it touches: Status and PaidDate become R and
// 2026/01/13, while "hq name" and the NULL period stay.
constexpr const char* kHeadOfficeV1 =
    "INSERT INTO POSVouchers (CO, VoucherNo, Account, OrderNo, Status, Name, Amount) VALUES "
    "('A','V1','ACC',42,'A','hq name',50);";
// Trading branches A/01 (the redeeming store), A/02 and B/01; A/09 is a head
// office, A/03 does not trade.
#define TARVO_BRANCHES                                                                                              \
  "INSERT INTO SysBranch (CO, Branch, TradingBranch, BranchCategory) VALUES ('B','01','Y','S'),('A','01','Y','S')," \
  "('A','09','Y','H'),('A','03','N','S'),('A','02','Y','S');"
// For a voucher redeemed at A/01 these rows give exactly two announcements, A/02 and B/01, so
// company B is told as well. B/01 is inserted first on purpose of the check's order: the expected
// text follows the query's sorting, not the insertion.
constexpr const char* kBranches = TARVO_BRANCHES;
// The branch rows are a macro because only adjacent string literals are joined at compile time;
// the pointer kBranches could not be appended to the literal here.
constexpr const char* kHeadOfficeV1AndBranches =
    "INSERT INTO POSVouchers (CO, VoucherNo, Account, OrderNo, Status, Name, Amount) VALUES "
    "('A','V1','ACC',42,'A','hq name',50);" TARVO_BRANCHES;
#undef TARVO_BRANCHES
// SysBranch belongs here because each trading branch left over from another run would add a T row.
// The case with A/01 as the only branch relies on this and expects no announcement.
constexpr const char* kVoucherClear = "POSVouchers,SysBranch";

// Used by the upload, POSVVU, both when the store has no such voucher and when the order number is
// not whole ("4x2"). Neither case may write a voucher or an announcement at head office.
constexpr const char* kRedeemedFail = "ERROR - POS Vodacom Voucher Redeemed: Upload Vouchers Update NOT processed";
// The POSVVR counterpart of the text above, without the word "Upload". ReturnMsg is compared in
// full, so the two must not be exchanged.
constexpr const char* kVoucherUpdateFail = "ERROR - POS Vodacom Voucher Redeemed: Vouchers Update NOT processed";

// Every entry runs through all the tests below, so its rows must be rebuildable by Reset and its
// result the same after a repeated run. The expected success texts depend on the path: uploads end
// in "Processed Successfully." with a full stop, deal and voucher rows of head office have none,
// and an order download leaves the message empty.
const OrderCase kCases[] = {
    // ---- purchase orders ----
    {"OrderUploadNew", true, "PURORD", "", "SUP1", "7", kOrder7, "", kOrderTables, kOrderQuery,
     "H|SUP1|7|O'Hara|100.5/2;HD|SUP1|7|1|-;HR|SUP1|7|S|14;L|SUP1|7|S1|12/-;L|SUP1|7|S2|0/-;LD|SUP1|7|S1|-;"
     "LP|SUP1|7|P1|9.99",
     "9", "Processed Successfully."},
    {"OrderUploadReplaces", true, "PURORD", "", "SUP1", "7", kOrder7, kOldOrder7, kOrderTables, kOrderQuery,
     "H|SUP1|7|O'Hara|100.5/2;H|SUP1|8|eight|/;H|SUP2|7|other|/;HD|SUP1|7|1|-;HR|SUP1|7|S|14;L|SUP1|7|S1|12/-;"
     "L|SUP1|7|S2|0/-;L|SUP1|8|E1|8/-;LD|SUP1|7|S1|-;LP|SUP1|7|P1|9.99",
     "9", "Processed Successfully."},
    {"OrderUploadWithoutLines", true, "PURORD", "", "SUP1", "7",
     "INSERT INTO PUROrdHdr (CO, Branch, Account, OrderNo, Name) VALUES ('A','01','SUP1',7,'new');", kOldOrder7,
     kOrderTables, kOrderQuery, kOldOrder7Rows, "2", "Upload Purchase Order ERROR : NO Detail Lines FOUND [SUP1] 7"},
    {"OrderDownloadNew", false, "PURORD", "", "SUP1", "7", kOrder7, "", kOrderTables, kOrderQuery,
     "H|SUP1|7|O'Hara|100.5/2;HD|SUP1|7|1|X;HR|SUP1|7|S|14;L|SUP1|7|S1|12/X;L|SUP1|7|S2|0/X;LD|SUP1|7|S1|X;"
     "LP|SUP1|7|P1|9.99",
     "9", ""},
    {"OrderDownloadReplaces", false, "PURORD", "", "SUP1", "7", kOrder7, kOldOrder7, kOrderTables, kOrderQuery,
     "H|SUP1|7|O'Hara|100.5/2;H|SUP1|8|eight|/;H|SUP2|7|other|/;HD|SUP1|7|1|X;HR|SUP1|7|S|14;L|SUP1|7|S1|12/X;"
     "L|SUP1|7|S2|0/X;L|SUP1|8|E1|8/-;LD|SUP1|7|S1|X;LP|SUP1|7|P1|9.99",
     "9", ""},
    {"OrderUploadWithClaimsAndSizes", true, "PURORD", "", "SUP1", "7", kOrder7Claims, kOldOrder7, kOrderTables,
     kOrderQuery,
     "H|SUP1|7|Claims|0/0;H|SUP1|8|eight|/;H|SUP2|7|other|/;HC|SUP1|7|C1|5;HC|SUP1|7|C2|0;HD|SUP1|7|0|-;"
     "HR|SUP1|7|R|0;L|SUP1|7|S1|12/-;L|SUP1|8|E1|8/-;"
     "LC|SUP1|7|K1|2;LC|SUP1|7|K2|0;LP|SUP1|7|P2|0;LS|SUP1|7|M|3;LS|SUP1|7|S|0",
     "9", "Processed Successfully."},
    {"OrderDownloadWithClaimsAndSizes", false, "PURORD", "", "SUP1", "7", kOrder7Claims, kOldOrder7, kOrderTables,
     kOrderQuery,
     "H|SUP1|7|Claims|0/0;H|SUP1|8|eight|/;H|SUP2|7|other|/;HC|SUP1|7|C1|5;HC|SUP1|7|C2|0;HD|SUP1|7|0|X;"
     "HR|SUP1|7|R|0;L|SUP1|7|S1|12/X;L|SUP1|8|E1|8/-;"
     "LC|SUP1|7|K1|2;LC|SUP1|7|K2|0;LP|SUP1|7|P2|0;LS|SUP1|7|M|3;LS|SUP1|7|S|0",
     "9", ""},
    {"OrderDownloadNotFound", false, "PURORD", "", "SUP1", "7", "", kOldOrder7, kOrderTables, kOrderQuery,
     kOldOrder7Rows, "2", "Download Purchase Order ERROR : Order NOT FOUND [SUP1] 7"},
    // Every header of the order is replaced, not only the first.
    {"OrderDownloadTwoHeadersAtTheStore", false, "PURORD", "", "SUP1", "7", kOrder7,
     "INSERT INTO PUROrdHdr (CO, Branch, Account, OrderNo, Name) VALUES ('A','01','SUP1',7,'first'),"
     "('A','01','SUP1',7,'second');",
     kOrderTables, "SELECT Name FROM PUROrdHdr ORDER BY RecID", "O'Hara", "9", ""},
    {"OrderUploadTwoHeadersAtHeadOffice", true, "PURORD", "", "SUP1", "7", kOrder7,
     "INSERT INTO PUROrdHdr (CO, Branch, Account, OrderNo, Name) VALUES ('A','01','SUP1',7,'first'),"
     "('A','01','SUP1',7,'second');",
     kOrderTables, "SELECT Name FROM PUROrdHdr ORDER BY RecID", "O'Hara", "9", "Processed Successfully."},
    // ---- supplier deals ----
    {"DealNew", false, "PURDLA", "", "SUP1", "7", kDeal7, "", kDealTables, kDealQuery, kDeal7Rows, "9",
     "Processed Successfully"},
    {"DealReplaces", false, "PURDLA", "", "SUP1", "7", kDeal7, kOldDeal7, kDealTables, kDealQuery,
     "D|A|01|0|3;D|A|01|1|2.5;D|A|01|2|0;H|A|01|7|O/Deal;H|A|01|9|O/Nine;P|A|01|0|S2/0;P|A|01|1|S1/6", "9",
     "Processed Successfully"},
    {"DealWithDepartmentsVariantsAndCategories", false, "PURDLA", "", "SUP1", "7", kDeal7Groups, kOldDeal7, kDealTables,
     kDealGroupsQuery,
     "C|A|01|0|5/K4/1;C|A|01|2|4/K2/6;C|A|01|3|0/K3/0;D|A|01|1|2.5;DP|A|01|0|D3/1;DP|A|01|1|D1/4;DP|A|01|2|D2/0;"
     "H|A|01|7|O/Deal;H|A|01|9|O/Nine;V|A|01|0|V3/1;V|A|01|1|V1/5;V|A|01|2|V2/0",
     "9", "Processed Successfully"},
    {"DealCloseKeepsTheStoresLines", false, "PURDLC", "", "SUP1", "7", kDeal7, kOldDeal7, kDealTables, kDealQuery,
     "C|A|01|1|K;D|A|01|1|1;D|A|01|2|1;D|A|01|3|1;H|A|01|7|C/Old;H|A|01|9|O/Nine", "9", "Processed Successfully"},
    {"DealCloseOfADealTheStoreLacksCopiesIt", false, "PURDLC", "", "SUP1", "7",
     "INSERT INTO PURDealHdr (CO, Branch, Account, DealNo, Description, Status) VALUES ('A','01','SUP1',7,'Deal','C');"
     "INSERT INTO PURDealDet (CO, Branch, Account, DealNo, SeqNo, RebatePerc) VALUES ('A','01','SUP1',7,1,2.5);",
     "", kDealTables, kDealQuery, "D|A|01|1|2.5;H|A|01|7|C/Deal", "9", "Processed Successfully"},
    {"DealCloseWithoutTheDealAtHeadOffice", false, "PURDLC", "", "SUP1", "7", "", kOldDeal7, kDealTables, kDealQuery,
     kOldDeal7Rows, "2", "Download Supplier Deal ERROR : DEAL NOT FOUND [SUP1] 7"},
    {"DealWithoutRebateLines", false, "PURDLA", "", "SUP1", "7",
     "INSERT INTO PURDealHdr (CO, Branch, Account, DealNo) VALUES ('A','01','SUP1',7);", kOldDeal7, kDealTables,
     kDealQuery, kOldDeal7Rows, "2", "Download Supplier Deal ERROR : NO Detail Lines FOUND [SUP1] 7"},
    // ---- voucher types and voucher orders ----
    {"VoucherTypes", false, "POSVCT", "", "", "",
     "INSERT INTO POSVoucherTypes (CO, VoucherType, DefValue, DefPeriod) VALUES ('A','GIFT',50.25,30),"
     "('A','CRED',NULL,NULL),('B','X',1,1);",
     "INSERT INTO POSVoucherTypes (CO, VoucherType) VALUES ('A','OLD'),('B','KEEP');", "POSVoucherTypes",
     "SELECT CO, VoucherType, DefValue, DefPeriod FROM POSVoucherTypes ORDER BY 1, 2",
     "A|CRED|0|0;A|GIFT|50.25|30;B|KEEP|NULL|NULL", "9", "Processed Successfully"},
    {"VoucherTypesNoneAtHeadOffice", false, "POSVCT", "", "", "", "",
     "INSERT INTO POSVoucherTypes (CO, VoucherType) VALUES ('A','OLD');", "POSVoucherTypes",
     "SELECT CO, VoucherType FROM POSVoucherTypes", "A|OLD", "2", "ERROR - POS Voucher Types Ranging NOT processed"},
    {"VoucherOrder", false, "POSVON", "", "ACC", "5",
     "INSERT INTO POSVouchers (VoucherNo, Account, OrderNo, Status, Amount, BufferPeriod) VALUES "
     "('N1','ACC',5,'A',10,1),('N2','ACC',5,'A',10,1),('N3','ACC',5,'A',NULL,NULL),('M1','ACC',6,'A',1,1);",
     "INSERT INTO POSVouchers (VoucherNo, Account, OrderNo, Status) VALUES ('O1','ACC',5,'A'),('O2','ACC',5,'A'),"
     "('K1','ACC',6,'A'),('K2','OTH',5,'A');",
     "POSVouchers", kVoucherQuery, "V|K1|6|A/-/-|-/-;V|K2|5|A/-/-|-/-;V|N1|5|A//|10/1;V|N2|5|A//|10/1;V|N3|5|A//|0/0",
     "9", "Processed Successfully"},
    {"VoucherOrderNoneAtHeadOffice", false, "POSVON", "", "ACC", "5", "",
     "INSERT INTO POSVouchers (VoucherNo, Account, OrderNo, Status) VALUES ('O1','ACC',5,'A');", "POSVouchers",
     kVoucherQuery, "V|O1|5|A/-/-|-/-", "2",
     "ERROR - POS Voucher Orders : Generated Vouchers Ranging NOT processed\rVoucher Order: ACC[5] - NO Vouchers Found"},
    // ---- redeemed vouchers ----
    {"RedeemedVoucherUpdatesHeadOfficeAndAnnouncesIt", true, "POSVVU", " V1 ", "ACC ", "00042", kRedeemedV1,
     kHeadOfficeV1AndBranches, kVoucherClear, kVoucherQuery,
     "T|A/02|V1/ACC/42|0|SYSTEM/TESTPC;T|B/01|V1/ACC/42|0|SYSTEM/TESTPC;V|V1|42|R/2026/01/13/hq name|50/-", "9",
     "Processed Successfully."},
    {"RedeemedVoucherNewAtHeadOfficeLacksBufferPeriod", true, "POSVVU", "V1", "ACC", "42", kRedeemedV1, kBranches,
     kVoucherClear, kVoucherQuery,
     "T|A/02|V1/ACC/42|0|SYSTEM/TESTPC;T|B/01|V1/ACC/42|0|SYSTEM/TESTPC;V|V1|42|R/2026/01/13/store name|50/-", "9",
     "Processed Successfully."},
    {"RedeemedVoucherAtTheOnlyTradingBranch", true, "POSVVU", "V1", "ACC", "42", kRedeemedV1,
     "INSERT INTO SysBranch (CO, Branch, TradingBranch, BranchCategory) VALUES ('A','01','Y','S');", kVoucherClear,
     kVoucherQuery, "V|V1|42|R/2026/01/13/store name|50/-", "9", "Processed Successfully."},
    {"RedeemedVoucherMissingAtTheStore", true, "POSVVU", "V9", "ACC", "42", kRedeemedV1, kBranches, kVoucherClear,
     kVoucherQuery, "", "2", kRedeemedFail},
    {"RedeemedVoucherOrderNumberNotWhole", true, "POSVVU", "V1", "ACC", "4x2", kRedeemedV1, kBranches, kVoucherClear,
     kVoucherQuery, "", "2", kRedeemedFail},
    {"RedeemedVoucherReachesAStoreThatLacksIt", false, "POSVVR", "V1", "ACC", "42", kRedeemedV1, "", kVoucherClear,
     kVoucherQuery, "V|V1|42|R/2026/01/13/store name|50/3", "9", "Processed Successfully"},
    {"RedeemedVoucherUpdatesTheStoresCopy", false, "POSVVR", "V1", "ACC", "42", kRedeemedV1, kHeadOfficeV1,
     kVoucherClear, kVoucherQuery, "V|V1|42|R/2026/01/13/hq name|50/-", "9", "Processed Successfully"},
    {"RedeemedVoucherMissingAtHeadOffice", false, "POSVVR", "V9", "ACC", "42", kRedeemedV1, kHeadOfficeV1,
     kVoucherClear, kVoucherQuery, "V|V1|42|A/-/hq name|50/-", "2", kVoucherUpdateFail},
};

// GoogleTest finds this by argument lookup and prints the case name; without it a failing
// parameter would be shown as the raw bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

// Cuts at each comma: "a,b" gives a and b. An empty list gives no items and a trailing comma adds
// none, but two commas in a row would give an empty name and so a broken DELETE in Reset.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < list.size()) {
    size_t end = list.find(',', i);
    // The last item has no comma behind it. With end left at npos, end + 1 would wrap to 0 and the
    // loop would start over without end.
    if (end == std::string::npos) end = list.size();
    out.push_back(list.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

// Turns the direction of a case into databases. The trigger row always lies in the source
// database: the store for an upload, head office for a download, with the target on the other
// side. RowDb and TargetDb give the connections the handlers use, SourcePath and TargetPath the
// same two databases as paths for Exec, so the four must switch together.
class OrderCaseTest : public EngineCaseTest<OrdersTest, OrderCase> {
 protected:
  const OrderCase& Case() const { return GetParam(); }
  db::Connection& RowDb() const { return Case().store_row ? StoreDB() : HeadOfficeDB(); }
  db::Connection& TargetDb() const { return Case().store_row ? HeadOfficeDB() : StoreDB(); }
  const std::string& SourcePath() const { return Case().store_row ? store_db : hq_db; }
  const std::string& TargetPath() const { return Case().store_row ? hq_db : store_db; }
  std::string Target() const { return Rows(TargetDb(), Case().query); }

  // Both databases as the case starts, with its trigger row; returns its RecID.
  int64_t Reset() {
    // In a sweep the previous run may have ended with a lost link, and the insert below needs the
    // row's connection again.
    ReconnectClosed();
    const OrderCase& c = Case();
    // Triggers are removed on both sides, so that the pass meets only this case's row and earlier
    // POSVVR announcements do not show in kVoucherQuery.
    std::string clear = "DELETE FROM SvrTrig;";
    for (const std::string& table : Split(c.clear)) clear += "DELETE FROM " + table + ";";
    Exec(SourcePath(), clear + c.source);
    Exec(TargetPath(), clear + c.target);
    // The global trigger gets the same values as the stored row. A pass works from the row, but
    // RunsAgainAfterItsCommit calls the handler by name alone, and then this is where its keys
    // come from.
    SetTrigger(c.store_row ? LocalTrigger : RemoteTrigger, c.txtp, c.stock_code, c.account, c.doc_no);
    return InsertTrigger(RowDb(), {.TxTp = c.txtp, .StockCode = c.stock_code, .DocNo = c.doc_no, .Account = c.account});
  }
  void RunPass() const {
    if (Case().store_row)
      ProcessLocalTriggers();
    else
      ProcessRemoteTriggers();
  }
  std::string Handler() const {
    std::string txtp = Case().txtp;
    // The one type here with two handlers: the same PURORD goes up from a store row and down from
    // a head-office row.
    if (txtp == "PURORD") return Case().store_row ? "svexa_pou_Upload_Order" : "svexa_po_Download_Order";
    // rfind with position 0 can match only at the start, so this is a prefix test. PURDLA and
    // PURDLC share the handler, which has to tell a new deal from a close by itself.
    if (txtp.rfind("PURDL", 0) == 0) return "svexa_deal_Download";
    // The voucher types follow one pattern: POSVCT becomes svexa_posvct_Process.
    return "svexa_" + LowerCase(txtp) + "_Process";
  }
};

TEST_P(OrderCaseTest, ThroughItsPass) {
  const OrderCase& c = Case();
  const int64_t id = Reset();
  // A copy's rows are compared whole with the source's, each column of its own.
  const CopyDef* def = DefinitionOf(OrderDealVoucherCopyDefs(), Handler());
  // Done after Reset, which would overwrite it, and before the pass that copies the rows. The
  // varied rows still have to produce c.expected below, so the case's own SQL is handed over with
  // the definition. Handlers without a copy definition skip this and are checked by the query
  // alone.
  if (def) VarySourceRows(*def, std::string(c.source) + c.query);
  std::optional<WholeRowCheck> whole;
  // Before has to run ahead of the pass, while the target still holds its old rows.
  if (def) whole.emplace(*def).Before();
  RunPass();
  const StoredTrigger t = ReadTrigger(RowDb(), id);
  EXPECT_EQ(t.Status, c.status);
  EXPECT_EQ(t.ReturnMsg, c.text);
  EXPECT_EQ(Target(), c.expected);
  // Checked after refusals as well as successes, so a handler that gives up halfway must also
  // leave both of these shared texts empty.
  EXPECT_TRUE(SQLMemo1.empty() && SQLMemo2.empty());
  // The pass works with the same global trigger, so the case's keys are put back before the
  // whole-row check.
  SetTrigger(c.store_row ? LocalTrigger : RemoteTrigger, c.txtp, c.stock_code, c.account, c.doc_no);
  // A refused row copied nothing, and a close may keep the store's own lines (C/Old with three old
  // rebates), so neither can equal the source. Testing whole first also matters for def, which is
  // null when no check was made.
  if (whole && t.Status == "9" && Trim(c.txtp) != def->close.type) whole->ExpectCopied();
}

// Rows of the target under another company, branch, account or document
// than the trigger's, each differing from what the copy's keys find in one
// key column, come through the copy whole.
TEST_P(OrderCaseTest, NeighbourRowsComeThroughWhole) {
  const OrderCase& c = Case();
  const int64_t id = Reset();
  const CopyDef* def = DefinitionOf(OrderDealVoucherCopyDefs(), Handler());
  if (!def) GTEST_SKIP() << "not a copy";
  VarySourceRows(*def, std::string(c.source) + c.query);
  NeighbourRows neighbours(*def);
  // Seeding must follow Reset, which empties the tables, and precede the pass, whose deletes and
  // inserts are what could hit these rows.
  neighbours.Seed();
  RunPass();
  // Compared with the case's own status, so refused rows are covered too: their neighbours must
  // survive just as those of a successful copy.
  EXPECT_EQ(ReadTrigger(RowDb(), id).Status, c.status);
  neighbours.ExpectUntouched();
}

// Each database call failing in turn with a statement error: the target holds
// its old rows or all the new ones, a failed row says why, and a row left
// open is finished by the next clean pass.
TEST_P(OrderCaseTest, AStatementErrorLeavesOldOrNewRows) {
  const OrderCase& c = Case();
  // Each Reset inserts a new trigger row, so the lambdas take id by reference and the check reads
  // the row of the run just made.
  int64_t id = Reset();
  // Taken once, as each Reset rebuilds the same target rows.
  const std::string before = Target();
  SweepDatabaseFaults([&] { id = Reset(); }, [&] { RunPass(); },
                      [&](int64_t) {
                        ReconnectClosed();
                        const StoredTrigger t = ReadTrigger(RowDb(), id);
                        const std::string now = Target();
                        // An open row can lie on either side of the commit: old rows if the work
                        // was rolled back, new rows if only the write-back failed. A mix of the
                        // two is the error looked for here. The next pass must then reach the
                        // clean result from both states.
                        if (t.Status == "0") {
                          EXPECT_TRUE(now == before || now == c.expected) << now;
                          RunPass();
                          EXPECT_EQ(ReadTrigger(RowDb(), id).Status, c.status);
                          EXPECT_EQ(Target(), c.expected);
                        } else if (t.Status == c.status && t.ReturnMsg == c.text) {
                          EXPECT_EQ(now, c.expected);
                        } else {
                          // What remains is a row failed by the fault itself. It will not be taken
                          // up again as an open one would, so the target must be back at its old
                          // rows, and the message must name a cause rather than the general
                          // "failed without a message".
                          EXPECT_EQ(t.Status, "2");
                          EXPECT_EQ(now, before);
                          EXPECT_FALSE(Trim(t.ReturnMsg).empty());
                          EXPECT_EQ(t.ReturnMsg.find("failed without a message"), std::string::npos) << t.ReturnMsg;
                        }
                      });
}

TEST_P(OrderCaseTest, OutagesNeverFailTheRow) {
  const OrderCase& c = Case();
  int64_t id = Reset();
  const std::string before = Target();
  for (const NamedFault& fault : FaultKinds()) {
    // Statement errors are left to the test above, since they may fail a row with "2"; the outage
    // kinds may not.
    if (!IsOutagePlan(fault.plan)) continue;
    SCOPED_TRACE(fault.name);
    SweepDatabaseFaults([&] { id = Reset(); }, [&] { RunPass(); },
                        [&](int64_t) {
                          ReconnectClosed();
                          StoredTrigger t = ReadTrigger(RowDb(), id);
                          const std::string now = Target();
                          // Only two ends are allowed: still open, with old or new rows, or
                          // finished exactly as in a clean pass. A "2" is accepted only where the
                          // case itself expects that refusal with that text.
                          if (t.Status == "0") {
                            EXPECT_TRUE(now == before || now == c.expected) << now;
                          } else {
                            EXPECT_EQ(t.Status, c.status);
                            EXPECT_EQ(t.ReturnMsg, c.text);
                            EXPECT_EQ(now, c.expected);
                          }
                          // Runs for finished rows too. An open row is completed by it; for a
                          // finished one it must change neither the status nor the target.
                          RunPass();
                          EXPECT_EQ(ReadTrigger(RowDb(), id).Status, c.status);
                          EXPECT_EQ(Target(), c.expected);
                        },
                        1000, fault.plan);
  }
}

// A crash after the handler's commit and before the write-back: the row is
// read again by the next pass and ends with the same rows.
TEST_P(OrderCaseTest, RunsAgainAfterItsCommit) {
  const OrderCase& c = Case();
  const int64_t id = Reset();
  // Calling the handler directly commits its work but writes no status, so the row stays open as
  // after a crash. The pass then does the work a second time: an order must not be doubled, and a
  // redeemed voucher must still show one announcement for each branch, since the query would list
  // a second one.
  Call(Handler());
  RunPass();
  EXPECT_EQ(ReadTrigger(RowDb(), id).Status, c.status);
  EXPECT_EQ(Target(), c.expected);
}

// Each case becomes one test per engine, so a new entry in kCases needs no further registration.
INSTANTIATE_TEST_SUITE_P(Documents, OrderCaseTest, OnBothEngines(kCases), EngineCaseName());

}  // namespace
}  // namespace tarvo::test
