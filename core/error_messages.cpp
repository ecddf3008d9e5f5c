#include "core/error_messages.h"

#include <exception>
#include <string>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/strings.h"

namespace tarvo {

bool LoadErrorMessage(int errorNo) {
  SessionContext.LastError.clear();
  SessionContext.Suggestion.clear();
  db::TQuery q("LoadErrorMessage");
  try {
    q.SetConnection(&CommonDB());
    q.Add("SELECT [ErrorNo], [Message], [Comment] ");
    q.Add(" FROM vcErrorMessages" + CommonDB().dialect().NoLock() + " ");
    q.Add(" WHERE [Suite] = " + QuotedStr(SessionContext.SuiteCode));
    q.Add(" AND [ErrorNo] = " + QuotedStr(IntToStr(errorNo)));
    q.Open();
  } catch (const std::exception& e) {
    if (ShowCommonError(e))
      ShowSystemError("999999", std::string("SQL Error on Table: vcErrorMessages :-") + "\r" + e.what(), "Doz", "");
    throw;
  }
  if (q.IsEmpty()) return false;
  SessionContext.LastError = q.FieldByName("Message").AsString();
  SessionContext.Suggestion = q.FieldByName("Comment").AsString();
  return true;
}

}  // namespace tarvo

