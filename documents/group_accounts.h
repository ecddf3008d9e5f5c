// Sister companies of the group and the steps the group documents share.
//
// Group accounts. The ledgers of the group keep a sister company under an
// account equal to its own company code (also the code of its trading
// branch), whose GroupCode is company parameter CO 64. IsGroupAccount tells
// whether an account's group code marks it so: kTrimmedParameter compares the
// code as stored with the trimmed parameter, kExact both as stored. A blank
// group code, of the parameter or of the account, never marks a sister.
//
// Group trigger rows. ComposeGroupTrigger fills a TSvrTrig (on the store
// connection) with the columns every group-document row carries: CO and
// Branch the receiving company and branch, Text1 and Text2 the sending
// company and store, StockCode the source document's type, Account and DocNo
// its account and number, Text3 when given, and the creation stamp (server
// date, local time, the session's user code and the machine id given). It
// gives GenerateSQL's result ("0" or code " - " message); on "0" its INSERT
// is added to the caller's part of the unit of work.
//
// Document numbers. DrawDocumentNumber draws the next number with
// sld_GenerateDocNo (a transaction of its own on the store database, so call
// it before the document's unit of work). A refused or failed draw, or a
// number "0", fails the row with failure + CR + the reason (FailRow, level 0)
// and gives false; an outage is raised unchanged and leaves the row open.
//
// Booked documents. A group document booked in a database records its
// source document (SvrBookedDoc, written by AddBooked into the document's own
// unit of work): the source's whole identity (company, branch or store, type,
// account, number, as its trigger row carries them), its content
// (DocumentContent: date, total, lines and a digest of the lines), the key by
// which the target's table finds documents of it (TargetKey) and the
// document's own number there (TargetNo).
//
// CheckBooked decides by proof about this document only, given the target's
// documents of the key (held, each with what its own columns keep of its
// source, Kept):
//   - this source recorded with the same content (either form): kBooked ("9",
//     a document the target has since removed stays removed); with other
//     content: the source was issued again, kRefused naming the booked one,
//     its number and the new one; recorded without content (before contents
//     were kept): compared with the document its record names alone (kBooked
//     where that keeps this source's values, kRefused as issued again where
//     it keeps others), a record without a number with the held documents no
//     record names (kBooked where one keeps its values); otherwise kRefused;
//   - not recorded: a record of the key kept without its document's number
//     is given the number of the one held document no record names that
//     keeps the values of the record's source (read through source_table),
//     where neither this source nor another such record may be that
//     document's (written at once). A held document that no record names
//     beside a record still without its number may be that record's, this
//     source's or another's: kRefused naming both. With no such record, one
//     whose own columns keep this source's values is this source's (booked
//     before its record was kept) only with sole_source, kBooked, else
//     kRefused naming both; one that keeps other values cannot be told from
//     this one: kRefused naming both. With one_per_key any held document
//     refuses; otherwise kNew.
// A refusal fails the row with the text and what a site does about it; a
// read or write error fails it with its reason; an outage goes up.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/globals.h"
#include "core/toolkit.h"

namespace tarvo {

enum class GroupMatch { kTrimmedParameter, kExact };

// The keys of a creditor account of the login company: [CO], [Branch] (the
// shared creditor branch SHCRD) and [Account].
SqlRow CreditorAccount(const std::string& account);

// Company parameter CO 64, as stored.
std::string GroupCodeParameter();
bool IsGroupAccount(std::string_view group_code, GroupMatch match);

struct GroupTrigger {
  std::string txtp{};                    // "GSMCRI", "GSMCRN", "GSMGRV"
  std::string to_co{}, to_branch{};      // receiving company and branch
  std::string from_co{}, from_branch{};  // sending company and store
  std::string source_type{};             // StockCode
  std::string account{}, doc_no{};       // of the source document
  std::string text3{};                   // GSMCRI: the receiver's creditor account
  std::string create_mac{};              // CreateMacID
};
// The row for the source document of a store trigger (its CO, Branch, TxTp,
// Account and DocNo) to the receiving company and branch.
GroupTrigger GroupTriggerFrom(const TTriggerRecord& source, std::string txtp, std::string to_co, std::string to_branch);
std::string AddGroupTrigger(const GroupTrigger& trigger, WorkPart& part);

struct SourceDocument {
  std::string co{}, branch{}, type{}, account{}, doc_no{};
};

// A date text as "yyyy/mm/dd" whatever its column's type kept it as ("yyyy-mm-dd",
// a time after it); another text trimmed.
std::string DocumentDate(const std::string& text);

// "date total N line(s) #digest": the source's date and total and a digest of
// its lines (the values of columns, in any order; a name ending ":f" is
// read as an amount, ":q" as a quantity), which a re-run repeats and a
// re-issue changes. Dates as dates and amounts to cents, as both databases
// keep them; quantities as they are (a change of their third decimal is a
// re-issue). kUnrounded is the form records were written in before (date as
// stored, numbers unrounded).
enum class ContentForm { kKept, kUnrounded };
std::string DocumentContent(const std::string& date, double total, const db::ResultSet& lines,
                            std::initializer_list<const char*> columns, ContentForm form = ContentForm::kKept);
// What a document keeps of its source (two texts and an amount), compared
// between the source and the target's documents.
std::string Kept(const std::string& a, double amount, const std::string& b);

// Where a source document of the key is read for what it keeps (Kept): its
// database, its header table, the columns of its identity (company, branch or
// store, type, account, number) and the three Kept compares (a text, an
// amount, a text). No table: no source of another document is read.
struct SourceTable {
  Database database = Database::kHeadOffice;
  const char* table = nullptr;
  std::array<const char*, 5> identity{};
  std::array<const char*, 3> kept{};
};

// A manual debtor document at head office.
inline constexpr SourceTable kDebtorDocumentSource{.table = "DEBDocHdr",
                                                   .identity = {"CO", "Branch", "TxTp", "Account", "DocNo"},
                                                   .kept = {"TranDate", "AmountIncl", "Reference"}};

struct BookedDocument {
  std::string co{}, branch{};  // where the document is booked
  std::string doc_type{};      // "ICOCRN", "STKGRV", "STKRTD", "CRDINV", "DEBMIN", "DEBMCR"
  std::string target_key{};    // the key its table finds documents of it by ("A01/115")
  std::string target_no{};     // its own number there, once written
  SourceDocument source{};
  std::string content{};            // DocumentContent of the source
  std::string content_unrounded{};  // the same, ContentForm::kUnrounded
  std::string kept{};               // Kept of the source's values
  // No other source's document is booked under the key.
  bool sole_source = false;
  SourceTable source_table{};  // where a source of the key is read
};

// A document of the key that the target holds: its own number and Kept of
// its columns.
struct HeldDocument {
  std::string number{}, kept{};
};

enum class Booked { kNew, kBooked, kRefused, kFailed };

Booked CheckBooked(const BookedDocument& doc, const std::vector<HeldDocument>& held, bool one_per_key,
                   TTriggerRecord& row);
void AddBooked(const BookedDocument& doc, WorkPart& part);

bool DrawDocumentNumber(const std::string& co, const std::string& branch, const std::string& module,
                        const std::string& txtp, TTriggerRecord& row, const std::string& failure, std::string& number);

}  // namespace tarvo
