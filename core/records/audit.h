// Audit rows of the SysAudit table.
//
// Two writers compose the same 18-column INSERT and execute nothing; the
// statement runs with the caller's batch, in the caller's transaction.
//
// AuditRecord / ClearAuditRecord / AddAuditSQL: the shared, unchecked audit
// row of the head-office download in hand. Handlers clear it, fill it and
// call AddAuditSQL(batch, row), which adds one INSERT (its values bound) to their unit of work
// with CO and Branch taken from the trigger row. Nothing is cut or checked;
// AddAuditSQL cannot fail. AddAuditSQL() takes RemoteTrigger's and appends
// to SQLMemo1, without emptying it.
//
// TSysAudit: the validating record class. Create, then per row Prepare, set
// the properties, GenerateSQL, and when it gives "0" hand ReturnSQL() to a
// batch. GenerateSQL gives "0" or code + " - " + message; every check runs and
// the last failing one is reported; on failure ReturnSQL is left as it was.
// Long texts are cut to their column widths (Description1/FieldName 50,
// FieldDesc/OldText/NewText 200, DTODate 10, DTOTime 8).
#pragma once

#include <cstdint>
#include <string>

#include "core/globals.h"  // TAuditRecord, AuditRecord
#include "core/toolkit.h"  // SqlRow, WorkPart

namespace tarvo {

// Empties every text of AuditRecord and zeroes both values.
void ClearAuditRecord();
// Gives AuditRecord the download's own stamp: the server date, the local
// time, the login user and the computer name.
void StampAuditRecord();
// Adds the INSERT of AuditRecord (company and branch of row) to batch.
void AddAuditSQL(WorkPart& batch, const TTriggerRecord& row);
// The statement AddAuditSQL adds, without the batch terminator.
std::string AuditRecordSQL(const TTriggerRecord& row);
// The columns and values of that statement (for conditional forms of it).
SqlRow AuditRecordRow(const TTriggerRecord& row);
// The same for RemoteTrigger, appended to SQLMemo1.
void AddAuditSQL();

class TSysAudit {
 public:
  TSysAudit() = default;  // Create

  // Empties every property and ReturnSQL; keeps the last error code/message.
  void Prepare();
  // "0" or code + " - " + message.
  std::string GenerateSQL();
  const std::string& ReturnSQL() const { return zReturnSQL; }

  std::string CO, Branch, MODCode, FormCode, Account, StockCode, LinkCode, Description1, FieldName, FieldDesc, OldText,
      NewText;
  double OldValue = 0;
  double NewValue = 0;
  std::string DTODate, DTOTime, DTOUser, DTOMACID;

 private:
  void ClearFields();
  void Validate();
  void BuildInsertSQL();

  std::string zErrorCode, zErrorMessage, zReturnSQL;
  int64_t zFoundRecID = 0;
};

}  // namespace tarvo
