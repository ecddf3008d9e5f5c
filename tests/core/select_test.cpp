// The select composer gives, on every dialect, the text each shape of read
// had when the handlers wrote it by hand: the expected texts below are the
// old compositions (h is the dialect's no-lock hint), one case per shape.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/db/dialect.h"
#include "core/toolkit.h"

namespace tarvo {
namespace {

// The stock code holds a quote, so each case that uses these keys also checks quoting: S'1 must
// come out as 'S''1'. Bracketed rows write their names as [CO]; a plain SqlRow() writes them as
// given.
SqlRow ItemKeys() { return SqlRow::Bracketed().Text("CO", "01").Text("Branch", "001").Text("StockCode", "S'1"); }

// Both sides are functions, so nothing is composed while the table is built; the test body calls
// them once per dialect and check. The hint passed to old_text is the one thing that may differ
// between dialects here.
struct SelectCase {
  const char* name;
  std::function<Select()> read;
  std::function<std::string(const std::string& h)> old_text;
};

// Expected texts are often glued from several pieces; only the joined string counts, so blanks
// must be counted across the seams. A name also becomes part of the test's name, which gtest
// requires to be unique and free of blanks and punctuation.
const SelectCase kCases[] = {
    {"KeysAligned", [] { return Select().From("STKMaster").Where(ItemKeys()); },
     [](const std::string& h) {
       // Where without a style puts three blanks before its AND. With kPlainAnd, as in the next
       // case, it puts one.
       return "SELECT * FROM STKMaster" + h + " WHERE [CO] = '01'   AND [Branch] = '001'   AND [StockCode] = 'S''1'";
     }},
    {"ColumnsGapPlainAnd", [] { return Select("[RecID]").From("STKGRVHead").Gap(" ").Where(ItemKeys(), kPlainAnd); },
     [](const std::string& h) {
       // The gap goes behind the hint and adds to the blank that WHERE brings itself, which makes
       // two blanks before WHERE.
       return "SELECT [RecID] FROM STKGRVHead" + h + " " +
              " WHERE [CO] = '01' AND [Branch] = '001' AND [StockCode] = 'S''1'";
     }},
    {"WhatKeepsItsSpaces",
     [] { return Select("SUM(Onhand) AS Onhand  ").From("STKBalance").Where(SqlRow().Text("CO", "01")); },
     [](const std::string& h) {
       // The two trailing blanks of the column text stay and FROM adds its own, so three blanks
       // stand between Onhand and FROM: one from the first piece here, two from the second.
       return std::string("SELECT SUM(Onhand) AS Onhand ") + "  FROM " + "STKBalance" + h + " WHERE CO = '01'";
     }},
    {"OrderByWithItsSpace",
     [] { return Select("[WH]").From("SysWH").Where(SqlRow::Bracketed().Sql("CO", ":CO")).OrderBy("[WH] "); },
     [](const std::string& h) { return "SELECT [WH] FROM SysWH" + h + " WHERE [CO] = :CO" + " ORDER BY [WH] "; }},
    {"NoKeys", [] { return Select().From("SysTax").Gap(" ").Where(SqlRow()).OrderBy("[SeqNo]"); },
     [](const std::string& h) { return "SELECT * FROM SysTax" + h + " " + " ORDER BY [SeqNo]"; }},
    {"CompareItems",
     [] {
       // The trailing blank is kept, which gives two blanks before FROM. Compare quotes its value
       // as Text does and changes only the operator.
       return Select("CO, Branch ")
           .From("SysBranch")
           .Where(SqlRow().Text("TradingBranch", "Y").Compare("BranchCategory", "<>", "H"), kPlainAnd)
           .OrderBy("CO ");
     },
     [](const std::string& h) {
       return "SELECT CO, Branch  FROM SysBranch" + h + " WHERE TradingBranch = 'Y' AND BranchCategory <> 'H'" +
              " ORDER BY CO ";
     }},
    {"JoinWithHints",
     [] {
       // SameColumns pairs each listed name across the two aliases, T1.[CO] = T0.[CO] and so on,
       // in list order.
       return Select("T0.*, T1.[FriendlyName]")
           .From("DOCDetails T0")
           .Join("STKMaster T1", SameColumns("T1", "T0", {"CO", "Branch", "StockCode", "LinkCode"}))
           .Where(SqlRow().Text("T0.[CO]", "01").Compare("T0.[StockType]", "<>", "H"), kPlainAnd)
           .OrderBy("T0.[RecID]");
     },
     [](const std::string& h) {
       // The hint follows every table of the read, after the alias and, for the joined table,
       // before ON.
       return "SELECT T0.*, T1.[FriendlyName] FROM DOCDetails T0" + h + " INNER JOIN STKMaster T1" + h +
              " ON T1.[CO] = T0.[CO] AND T1.[Branch] = T0.[Branch] AND T1.[StockCode] = T0.[StockCode]"
              " AND T1.[LinkCode] = T0.[LinkCode]" +
              " WHERE T0.[CO] = '01'" + " AND T0.[StockType] <> " + "'H'" + " ORDER BY T0.[RecID]";
     }},
    {"TwoJoinsWithoutHintValuesInOn",
     [] {
       // The row from SameColumns can be extended: Sql leaves its right side unquoted, so it can
       // name a column of another table, while Text writes a quoted value. WithoutNoLock comes
       // after From and both joins and still takes the hint from all three tables.
       return Select("T0.*, T1.[FromDate]")
           .From("STKCPRDet T0")
           .Join("STKCPRHdr T1", SameColumns("T1", "T0", {"CO", "Branch", "CPRNo"}))
           .Join("STKMaster T2", SameColumns("T2", "T0", {"CO", "Branch"})
                                     .Sql("T2.[Variant]", "T0.[VariantCode]")
                                     .Text("T2.[BeverageItem]", "Y")
                                     .Text("T2.[IsEnabled]", "Y"))
           .WithoutNoLock()
           .Where(SqlRow().Text("T0.[CO]", "01"), kPlainAnd)
           .OrderBy("T0.[RecID], T2.[StockCode]");
     },
     [](const std::string&) {
       // The hint parameter has no name because this read must be the same text on every dialect.
       return std::string("SELECT T0.*, T1.[FromDate] FROM STKCPRDet T0") +
              " INNER JOIN STKCPRHdr T1 ON T1.[CO] = T0.[CO] AND T1.[Branch] = T0.[Branch]"
              " AND T1.[CPRNo] = T0.[CPRNo]"
              " INNER JOIN STKMaster T2 ON T2.[CO] = T0.[CO] AND T2.[Branch] = T0.[Branch]"
              " AND T2.[Variant] = T0.[VariantCode]" +
              " AND T2.[BeverageItem] = 'Y' AND T2.[IsEnabled] = 'Y'" + " WHERE T0.[CO] = '01'" +
              " ORDER BY T0.[RecID], T2.[StockCode]";
     }},
    {"JoinWithItsOwnSpacing",
     [] {
       // The three style texts replace " INNER JOIN ", " ON " and " AND " whole, so each must
       // bring its own blanks. The gap comes after the last join's ON terms, directly before
       // WHERE, and not behind the first table.
       return Select("COUNT(T0.StockCode) AS ActiveKitCnt ")
           .From("STKKITMaster T0")
           .Join("STKMaster T1",
                 SqlRow().Sql("T1.CO", "T0.CO").Sql("T1.Branch", "T0.Branch").Sql("T1.StockCode", "T0.KitStockCode"),
                 {.join = "  INNER JOIN ", .on = "     ON ", .and_sep = "    AND "})
           .Gap(" ")
           .Where(SqlRow().Text("T0.CO", "01").Text("T1.Status", "A"));
     },
     [](const std::string& h) {
       // Counted across the seams this matches the style texts: one blank and four before ON make
       // the five of .on, and one and three before AND make the four of .and_sep.
       return std::string("SELECT COUNT(T0.StockCode) AS ActiveKitCnt") + "  FROM STKKITMaster T0" + h + " " +
              " INNER JOIN STKMaster T1" + h + " " + "    ON T1.CO = T0.CO " + "   AND T1.Branch = T0.Branch " +
              "   AND T1.StockCode = T0.KitStockCode " + " WHERE T0.CO = '01'   AND T1.Status = 'A'";
     }},
    {"GroupByAndACompareInOn",
     [] {
       // A Compare can follow the column pairs inside ON; its value 8 is written quoted, as '8'.
       return Select("T0.[StockCode], SUM(T0.[Units]) AS [QtyBalance]")
           .From("ORDDetails T0")
           .Join("ORDHeader T1", SameColumns("T1", "T0", {"CO", "DocNo"}).Compare("T1.[Status]", "<", "8"))
           .Where(SqlRow().Text("T0.[CO]", "01").Text("T0.[WH]", "W1"))
           .GroupBy("T0.[StockCode]");
     },
     [](const std::string& h) {
       // The default separators differ by place: terms in ON are joined with one blank before AND,
       // terms in WHERE with three.
       return "SELECT T0.[StockCode], SUM(T0.[Units]) AS [QtyBalance] FROM ORDDetails T0" + h +
              " INNER JOIN ORDHeader T1" + h +
              " ON T1.[CO] = T0.[CO] AND T1.[DocNo] = T0.[DocNo] AND T1.[Status] < '8'" +
              " WHERE T0.[CO] = '01'   AND T0.[WH] = 'W1'" + " GROUP BY T0.[StockCode]";
     }},
    {"AnyOfOne",
     [] {
       // The second alternative has no items and is dropped, so no OR is left hanging. The
       // parentheses stay even around the single alternative.
       return Select("[DocNo]")
           .From("ORDHeader")
           .Where(SqlRow::Bracketed().Text("CO", "01"), kPlainAnd)
           .And(Condition::AnyOf({SqlRow::Bracketed().Text("DocOriginRef", "N'1"), SqlRow::Bracketed()}));
     },
     [](const std::string& h) {
       std::string sql = "SELECT [DocNo] FROM ORDHeader" + h + " WHERE [CO] = '01'" + " AND ([DocOriginRef] = 'N''1'";
       sql += ")";
       return sql;
     }},
    {"AnyOfTwo",
     [] {
       // And joins with the separator given to Where, here kPlainAnd, hence one blank before the
       // group.
       return Select("[DocNo]")
           .From("ORDHeader")
           .Where(SqlRow::Bracketed().Text("CO", "01"), kPlainAnd)
           .And(Condition::AnyOf(
               {SqlRow::Bracketed().Text("DocOriginRef", "N1"), SqlRow::Bracketed().Text("DocNo", "N1")}));
     },
     [](const std::string& h) {
       std::string sql = "SELECT [DocNo] FROM ORDHeader" + h + " WHERE [CO] = '01'" + " AND ([DocOriginRef] = 'N1'";
       sql += " OR [DocNo] = 'N1'";
       sql += ")";
       return sql;
     }},
    {"AnyOfGroupsAndNullTests",
     [] {
       // AllOf takes conditions and rows mixed. The row names LinkCode twice, and both terms are
       // kept in the order given, since a row does not merge equal names.
       const Condition linked =
           Condition::AllOf({Condition::NotNull("[LinkCode]"),
                             SqlRow::Bracketed().Compare("LinkCode", "<>", "").Text("LinkCode", "L1")});
       // An AnyOf inside an AllOf keeps its own parentheses; without them AND would bind tighter
       // than OR and the StockCode test would apply to the empty-string branch alone.
       const Condition unlinked = Condition::AllOf(
           {Condition::AnyOf({Condition::IsNull("[LinkCode]"), SqlRow::Bracketed().Text("LinkCode", "")}),
            SqlRow::Bracketed().Text("StockCode", "S1")});
       // Where has no style here, so And puts three blanks before the group, while the terms
       // within the group are joined with one.
       return Select("[Src]")
           .From("STKMstImages")
           .Where(SqlRow::Bracketed().Text("CO", "01").Compare("Src", ">", ""))
           .And(Condition::AnyOf({linked, unlinked}))
           .OrderBy("[LinkCode] DESC, [RecID]");
     },
     [](const std::string& h) {
       // Each AllOf group gets parentheses as an alternative of the outer AnyOf, whereas the
       // one-item rows of the simpler cases stand bare.
       return "SELECT [Src] FROM STKMstImages" + h + " WHERE [CO] = '01'   AND [Src] > ''" +
              "   AND (([LinkCode] IS NOT NULL AND [LinkCode] <> '' AND [LinkCode] = 'L1'" +
              ") OR (([LinkCode] IS NULL OR [LinkCode] = '') AND [StockCode] = 'S1'" + "))" +
              " ORDER BY [LinkCode] DESC, [RecID]";
     }},
    {"ExpressionCondition",
     [] {
       // Expression writes its right side as given, so f(:P3) stays a call with a parameter;
       // Compare would have quoted it.
       return Select("SUM([Balance]) AS TotalDUE")
           .From("DOCHeader")
           .WithoutNoLock()
           .Where(SqlRow::Bracketed().Sql("CO", ":P0"), kPlainAnd)
           .And(Condition::Expression("[TranDate]", "<", "f(:P3)"));
     },
     [](const std::string&) {
       return std::string("SELECT SUM([Balance]) AS TotalDUE FROM DOCHeader") + " WHERE [CO] = :P0" +
              " AND [TranDate] < f(:P3)";
     }},
    {"WithoutNoLock",
     [] {
       return Select("DISTINCT [Account]")
           .From("DEBMaster")
           .WithoutNoLock()
           .Where(SqlRow::Bracketed().Text("CO", "01").Text("BEESInd", "Y"), kPlainAnd)
           .OrderBy("[Account]");
     },
     [](const std::string&) {
       return std::string("SELECT DISTINCT [Account] FROM DEBMaster") + " WHERE [CO] = '01' AND [BEESInd] = 'Y'" +
              " ORDER BY [Account]";
     }},
};

class SelectTest : public ::testing::TestWithParam<SelectCase> {};

// Each case runs on all three dialects with EXPECT, so a mismatch on one does not hide the others;
// the dialect's name is in the failure text.
TEST_P(SelectTest, GivesTheOldTextOnEveryDialect) {
  const SelectCase& c = GetParam();
  for (const db::Dialect* d : {&db::SqlServer(), &db::SqliteDialect(), &db::PostgresDialect()}) {
    EXPECT_EQ(c.read().Sql(*d), c.old_text(d->NoLock())) << d->Name();
    // The same read wrapped in a SqlFor, which is called with the dialect later, must give the
    // same text.
    EXPECT_EQ(SqlFor(c.read())(*d), c.old_text(d->NoLock())) << d->Name() << ", as a SqlFor";
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SelectTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SelectCase>& p) { return p.param.name; });

TEST(Select, RowLimitIsTheDialects) {
  // Top is called last, yet the limit lands where each dialect wants it: as TOP(5) right after
  // SELECT, or as LIMIT 5 at the very end.
  const Select read = Select().From("SVRTrig").Where(SqlRow::Bracketed().Text("CO", "01")).OrderBy("[RecID] ").Top(5);
  EXPECT_EQ(read.Sql(db::SqlServer()),
            "SELECT TOP(5) * FROM SVRTrig WITH (NOLOCK) WHERE [CO] = '01' ORDER BY [RecID] ");
  // Two blanks precede LIMIT: the one kept from the order text and the one the suffix brings.
  EXPECT_EQ(read.Sql(db::SqliteDialect()), "SELECT * FROM SVRTrig WHERE [CO] = '01' ORDER BY [RecID]  LIMIT 5");
}

// Parts are composed when given: the keys may change or end afterwards.
TEST(Select, KeepsItsPartsAsComposed) {
  SqlRow keys = SqlRow::Bracketed().Text("CO", "01");
  const Select read = Select().From("T").Where(keys);
  // The row is emptied and refilled before the read is rendered. Had the read kept a reference to
  // it, the text would show '02'.
  keys.Clear();
  keys.Text("CO", "02");
  EXPECT_EQ(read.Sql(db::SqliteDialect()), "SELECT * FROM T WHERE [CO] = '01'");
}

TEST(Select, EmptyConditionsAddNothing) {
  // A group whose members are all empty is itself empty, and so is a group without members;
  // otherwise a bare "()" would reach the SQL.
  EXPECT_TRUE(Condition::AnyOf({SqlRow(), SqlRow()}).Empty());
  EXPECT_TRUE(Condition::AllOf({}).Empty());
  // Without an earlier Where, an empty condition must not leave a lone WHERE behind, while the
  // first real condition opens WHERE itself instead of starting with AND.
  EXPECT_EQ(Select().From("T").And(Condition::AnyOf({SqlRow()})).Sql(db::SqliteDialect()), "SELECT * FROM T");
  EXPECT_EQ(Select().From("T").And(Condition::AnyOf({SqlRow().Text("a", "1")})).Sql(db::SqliteDialect()),
            "SELECT * FROM T WHERE (a = '1')");
}

}  // namespace
}  // namespace tarvo
