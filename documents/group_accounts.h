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
// Booked documents. A group document booked in a database records the whole
// identity of its source document (company, branch or store, type, account,
// number, as its trigger row carries them) in SvrBookedDoc, written by
// AddBooked into the document's own unit of work, with the key by which the
// document's own table finds it (TargetKey). CheckBooked answers kBooked when
// this source is recorded; kRefused when the table holds a document of the
// key that no other recorded source accounts for (one_per_key: any document
// of the key), so it cannot be told from this one: the row fails with a text
// naming both; kNew otherwise. held is the number of the table's documents of
// the key. A read error fails the row with its reason; an outage goes up.
#pragma once

#include <string>
#include <string_view>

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

struct BookedDocument {
  std::string co{}, branch{};  // where the document is booked
  std::string doc_type{};      // "ICOCRN", "STKGRV", "STKRTD", "CRDINV", "DEBMIN", "DEBMCR"
  std::string target_key{};    // the key its table finds it by ("A01/115")
  SourceDocument source{};
};

enum class Booked { kNew, kBooked, kRefused, kFailed };

Booked CheckBooked(const BookedDocument& doc, size_t held, bool one_per_key, TTriggerRecord& row);
void AddBooked(const BookedDocument& doc, WorkPart& part);

bool DrawDocumentNumber(const std::string& co, const std::string& branch, const std::string& module,
                        const std::string& txtp, TTriggerRecord& row, const std::string& failure, std::string& number);

}  // namespace tarvo
