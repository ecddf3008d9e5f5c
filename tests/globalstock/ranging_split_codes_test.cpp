// Ranged split codes: every ranged row of an item gets the item's global
// split codes under its own link code ('' for the base row, a pack's link
// code for a parent's pack), at head office and in the store; the split codes
// of another link code, branch, company or item stay as they were, compared
// whole, also where the site keeps split codes unique per link code. The
// company's stock download then finds each ranged row's split codes by its
// link code.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/globals.h"
#include "core/strings.h"
#include "globalstock/ranging.h"
#include "masters/stock_item.h"
#include "tests/globalstock/ranging_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::test {
namespace {

// A split-code row as the dump gives it: every column but RecID, in table
// order (CO, Branch, StockCode, LinkCode, SplitCode, Description1, Units,
// PriceExcl, PriceIncl, PromfDate, PromtDate, Promftime, Promttime,
// PrommaxQty, PromQtysold, Prommcust, DTODate, DTOTime, DTOUser, DTOMacID),
// each followed by "|".
constexpr const char* kSplitColumns =
    "CO, Branch, StockCode, LinkCode, SplitCode, Description1, Units, PriceExcl, PriceIncl, PromfDate, PromtDate, "
    "Promftime, Promttime, PrommaxQty, PromQtysold, Prommcust, DTODate, DTOTime, DTOUser, DTOMacID";

// The global split codes of S1 from SplitCode on, as a ranged row holds them.
const std::string kHalf = "1|Half|2|5.25|6.04|2026/01/01|2026/01/31|08:00|17:00|3|1|2|2026/01/02|10:00:00|HQ|HQPC|";
const std::string kQuarter =
    "2|Quarter|4|2.5|2.88|2026/02/01|2026/02/28|09:00|18:00|5|4|1|2026/01/03|11:00:00|HQ2|HQPC2|";

std::string Ranged(const std::string& link_code, const std::string& split) {
  return "A|02|S1|" + link_code + "|" + split;
}

// The company's own split codes of S1 under link code at branch 02.
std::string Own(const std::string& link_code, int split, const std::string& description) {
  return "A|02|S1|" + link_code + "|" + std::to_string(split) + "|" + description +
         "|9|1.5|1.73|2025/01/01|2025/12/31|07:00|19:00|8|7|6|2025/12/01|09:00:00|CO|COPC|";
}

// Rows a wrong key would reach: another link code, branch, company, item.
const std::vector<std::string> kNeighbours = {
    Own("L2", 1, "link L2"),
    Own("L2", 2, "link L2 two"),
    "A|03|S1||1|branch 03|3|1|1.1|a|b|c|d|1|1|1|2025/11/01|08:00:00|B3|B3PC|",
    "B|02|S1||1|company B|3|1|1.1|a|b|c|d|1|1|1|2025/11/02|08:00:00|CB|CBPC|",
    "A|02|S2||1|item S2|3|1|1.1|a|b|c|d|1|1|1|2025/11/03|08:00:00|S2|S2PC|",
};

struct RangedSplitCase {
  std::string name;
  std::vector<std::string> global;                 // GSMMaster rows of S1: "LinkCode|StockType|Units|SplitCodeItem"
  bool held = false;                               // head office holds S1's rows at branch 02: a refresh
  std::vector<std::string> hq, store;              // S1's split codes at branch 02 before
  std::vector<std::string> hq_after, store_after;  // ... and after
  std::vector<std::string> looked_up;              // link codes the download then finds them by
  bool unique_per_link = false;                    // the site's unique index on split codes per link code
};

void PrintTo(const RangedSplitCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kRangedBase = {Ranged("", kHalf), Ranged("", kQuarter)};
const std::vector<std::string> kRangedPacks = {Ranged("", kHalf),       Ranged("", kQuarter), Ranged("L12", kHalf),
                                               Ranged("L12", kQuarter), Ranged("L6", kHalf),  Ranged("L6", kQuarter)};

std::vector<std::string> With(std::vector<std::string> rows, const std::vector<std::string>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

const std::vector<std::string> kItem = {"|N|1|Y"};
const std::vector<std::string> kParent = {"L12|N|12|Y", "|P|1|Y", "L6|N|6|Y"};

const RangedSplitCase kRangedSplitCases[] = {
    // The base row's old split code 1 is updated in every column, 2 is
    // inserted; link code L2's rows, which the global master has no row for,
    // stay.
    {.name = "NewItemBesideAnotherLinkCode",
     .global = kItem,
     .hq = {Own("", 1, "old base")},
     .store = {},
     .hq_after = kRangedBase,
     .store_after = kRangedBase,
     .looked_up = {""}},
    {.name = "HeldItemBesideAnotherLinkCode",
     .global = kItem,
     .held = true,
     .hq = {Own("", 1, "old base")},
     .store = {Own("", 2, "store base")},
     .hq_after = kRangedBase,
     .store_after = kRangedBase,
     .looked_up = {""}},
    {.name = "ItemUnderAUniqueIndexPerLinkCode",
     .global = kItem,
     .hq = {Own("", 1, "old base")},
     .store = {Own("", 1, "store base")},
     .hq_after = kRangedBase,
     .store_after = kRangedBase,
     .looked_up = {""},
     .unique_per_link = true},
    // A parent's base row and each pack get the item's split codes under
    // their own link codes; L6's old row is updated, not moved.
    {.name = "ParentItemRowByRow",
     .global = kParent,
     .hq = {Own("L6", 1, "old L6")},
     .store = {Own("L12", 2, "store L12")},
     .hq_after = kRangedPacks,
     .store_after = kRangedPacks,
     .looked_up = {"", "L6", "L12"}},
    {.name = "HeldParentItemRowByRow",
     .global = kParent,
     .held = true,
     .hq = {Own("", 1, "old base"), Own("L6", 1, "old L6"), Own("L12", 2, "old L12")},
     .store = {},
     .hq_after = kRangedPacks,
     .store_after = kRangedPacks,
     .looked_up = {"", "L6", "L12"}},
    {.name = "ParentItemUnderAUniqueIndexPerLinkCode",
     .global = kParent,
     .hq = {Own("", 1, "old base"), Own("L6", 1, "old L6")},
     .store = {Own("L12", 1, "store L12")},
     .hq_after = kRangedPacks,
     .store_after = kRangedPacks,
     .looked_up = {"", "L6", "L12"},
     .unique_per_link = true},
    // A pack that is no split-code item gets none, and keeps its own.
    {.name = "PackWithoutSplitCodesKeepsItsOwn",
     .global = {"L12|N|12|N", "|P|1|Y", "L6|N|6|Y"},
     .hq = {Own("L12", 1, "own L12")},
     .store = {Own("L12", 1, "own L12")},
     .hq_after = {Ranged("", kHalf), Ranged("", kQuarter), Ranged("L6", kHalf), Ranged("L6", kQuarter),
                  Own("L12", 1, "own L12")},
     .store_after = {Ranged("", kHalf), Ranged("", kQuarter), Ranged("L6", kHalf), Ranged("L6", kQuarter),
                     Own("L12", 1, "own L12")},
     .looked_up = {"", "L6"}},
};

class RangedSplitCodesTest : public EngineCaseTest<RangingTest, RangedSplitCase> {
 protected:
  // Each "a|b|...|" row as an INSERT of its values.
  void InsertSplitRows(const std::string& path, const std::vector<std::string>& rows) {
    for (const std::string& row : rows) {
      std::string values;
      size_t from = 0;
      for (size_t bar = row.find('|'); bar != std::string::npos; bar = row.find('|', from)) {
        values += (values.empty() ? "" : ",") + QuotedStr(row.substr(from, bar - from));
        from = bar + 1;
      }
      Exec(path, std::string("INSERT INTO STKMstSplitCodes (") + kSplitColumns + ") VALUES (" + values + ")");
    }
  }

  // Every split-code row of the database, every column but RecID, sorted.
  static std::vector<std::string> SplitRows(const db::ResultSet& rs) {
    std::vector<std::string> rows;
    for (size_t r = 0; r < rs.RowCount(); ++r) {
      std::string row;
      for (size_t k = 0; k < rs.ColumnCount(); ++k) {
        if (SameText(rs.Columns()[k], "RecID")) continue;
        const db::Field f = rs.Get(r, k);
        row += (f.IsNull() ? "NULL" : f.AsString()) + "|";
      }
      rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  static std::vector<std::string> AllSplitRows(db::Connection& c) {
    return SplitRows(c.Query("SELECT * FROM STKMstSplitCodes"));
  }
  static std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_P(RangedSplitCodesTest, EachRangedRowGetsTheSplitCodesUnderItsOwnLinkCode) {
  const RangedSplitCase& c = GetParam();
  for (const std::string& g : c.global) {
    const std::vector<std::string> f = [&] {
      std::vector<std::string> parts;
      size_t from = 0;
      for (size_t bar = g.find('|');; bar = g.find('|', from)) {
        parts.push_back(g.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
      }
      return parts;
    }();
    GlobalItem("S1", f[0], f[1], "Units='" + f[2] + "', SplitCodeItem='" + f[3] + "'");
    if (c.held)
      Exec(hq_db, "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Units) VALUES ('A','02','S1','" +
                      f[0] + "','" + f[1] + "'," + f[2] + ")");
  }
  Exec(hq_db,
       std::string("INSERT INTO GSMMstSplitCodes (") +
           "StockCode, SplitCode, Description1, Units, PriceExcl, PriceIncl, PromfDate, PromtDate, Promftime, "
           "Promttime, PrommaxQty, PromQtysold, Prommcust, DTODate, DTOTime, DTOUser, DTOMacID) VALUES "
           "('S1',1,'Half',2,5.25,6.04,'2026/01/01','2026/01/31','08:00','17:00',3,1,2,'2026/01/02','10:00:00','HQ',"
           "'HQPC'),"
           "('S1',2,'Quarter',4,2.5,2.88,'2026/02/01','2026/02/28','09:00','18:00',5,4,1,'2026/01/03','11:00:00',"
           "'HQ2','HQPC2'),"
           "('S9',3,'Other item',1,1,1,'','','','',0,0,0,'','','HQ','HQPC')");
  for (const std::string* path : {&hq_db, &store_db}) {
    InsertSplitRows(*path, kNeighbours);
    if (c.unique_per_link)
      Exec(*path,
           "CREATE UNIQUE INDEX UX_SplitCodesPerLink ON STKMstSplitCodes (CO, Branch, StockCode, LinkCode, SplitCode)");
  }
  InsertSplitRows(hq_db, c.hq);
  InsertSplitRows(store_db, c.store);
  ASSERT_EQ(AllSplitRows(HeadOfficeDB()), Sorted(With(kNeighbours, c.hq)));
  ASSERT_EQ(AllSplitRows(StoreDB()), Sorted(With(kNeighbours, c.store)));

  const RangeResult result = RangeStockItem(Range("S1"), RangeRequest);
  ASSERT_TRUE(result.ok) << result.error_text;
  EXPECT_EQ(AllSplitRows(HeadOfficeDB()), Sorted(With(kNeighbours, c.hq_after)));
  EXPECT_EQ(AllSplitRows(StoreDB()), Sorted(With(kNeighbours, c.store_after)));

  // The company's stock download finds each ranged row's split codes by its link code.
  for (const std::string& link_code : c.looked_up) {
    SCOPED_TRACE("link code '" + link_code + "'");
    TTriggerRecord t;
    t.CO = "A";
    t.Branch = "02";
    t.StockCode = "S1";
    t.LinkCode = link_code;
    const std::vector<std::string> expected = {Ranged(link_code, kHalf), Ranged(link_code, kQuarter)};
    for (db::Connection* db : {&HeadOfficeDB(), &StoreDB()})
      EXPECT_EQ(SplitRows(db->Query(stkms::SplitCodesRead(t).Bound(db->dialect()))), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Ranging, RangedSplitCodesTest, OnBothEngines(kRangedSplitCases), EngineCaseName());

}  // namespace
}  // namespace tarvo::test
