// Process-wide state of the server.
//
// Everything here exists once per process and is touched only by the thread
// that runs the service cycle. The records live in one structure,
// ProcessState; each keeps its own name as a reference into it
// (SessionContext, RemoteTrigger, AuditRecord, ...). ResetGlobals() puts all
// of them back to their start-up state (tests call it between cases), and the
// machine configuration with them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

struct TSessionContext {
  // Start-up values.
  std::string SuiteCode, UserCode, UserGroup, ModuleCode, ProgramCode, ProgramName, ProgramTitle, ProgramVersion,
      SystemVersion, ProgramFolder;
  // Machine identity.
  std::string ComputerName, MacAddress, VolumeSerial, WindowsUser, IPAddress;
  std::string LastError, Suggestion, PendingLogMessage;
  int ErrorFlag = 0;
  std::string StkBldLastTime;
  int64_t StkBldInterval = 0;

  // Login company and branch.
  std::string CO, Branch;
  // SysCompany details.
  std::string COName, COBusAddress1, COBusAddress2, COBusAddress3, COBusAddress4, COPostAddress1, COPostAddress2,
      COPostAddress3, COPostAddress4, COPhone, COFax, COEMail, CORegNo, COVatNo, COWebSite, COBankName, COBranchName,
      COBranchCode, COAccNo, COAccName;
  // SysBranch details.
  std::string BRName, ShortName, BRBusAddress1, BRBusAddress2, BRBusAddress3, BRBusAddress4, BRPostAddress1,
      BRPostAddress2, BRPostAddress3, BRPostAddress4, BRTel, BRFax, BREmail, BRWebSite, BRRegNo, BRVATNo, Online,
      BranchType, TradingBranch, BranchCategory, BRStatusBarColor, BRBankName, BRBranchName, BRBranchCode, BRAccNo,
      BRAccName;
  // Accounting period.
  int64_t AP = 0;
  std::string APFromDate, APToDate;
  // Shared company and branch per module.
  std::string SHSTKCO, SHCRDCO, SHDEBCO, SHGLGCO, SHPURCO, SHVIPCO;
  std::string SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP;
  // Currency and company values from the parameters.
  std::string CCYCode, CCYName, CCYSymbol;
  int64_t CCYNumCode = 0;
  std::string CO30, CO80, CO81, CO82, CO83, CO84;
  int64_t CO40 = 0;
  std::string GLG28 = "N";
  int64_t GLG29 = 4, GLG30 = 0;
};

struct TServiceContext {
  std::string HQHost, HQDatabase, StoreHost, StoreDatabase, ServiceCO, ServiceBranch;
  // Stop or close was asked for while the cycle runs: a platform request in
  // flight is abandoned (its row stays open).
  bool Stopping = false;
};

struct TAppSettings {
  std::string AppType, AppName, AppActive, StoreURL, OAuthConsumerKey, OAuthConsumerSecret, FileURL, FileLocation,
      FTPHost, FTPUsername, FTPPassword;
  int64_t AppID = 0, FTPPort = 0;
};

// Results of the reference lookups, numbered from 1 (index 0 unused).
struct TLookupResults {
  std::array<std::string, 16> Text;
  std::array<int32_t, 13> Int{};
  std::array<double, 13> Dbl{};
  std::array<bool, 7> Flag{};
};

struct TParameter {
  std::string ParamCode;
  int64_t ParamNo = 0;
  std::string ParamName, ParamValue;
};

struct TVatRate {
  std::string VATCode, Description;
  double VATRate = 0;
  std::string FromDate, ToDate;
};

struct TAccessRule {
  std::string ModCode;
  int64_t AccessNo = 0;
  std::string AccessValue, AccessName;
};

struct TRepAccessRule {
  int64_t AccessLevel = 0;
  std::string Description;
  bool Allowed = false;
};

// The fifteen codes whose parameters 1 to 300 are also kept in ModuleParams.
inline constexpr std::array<const char*, 15> kModuleParamCodes = {
    "CO", "BRANCH", "CRD", "STK", "DEB", "POS", "PUR", "REP", "GSM", "UTL", "GLG", "COF", "SYS", "TIL", "VIP"};

class TModuleParams {
 public:
  // Slot number (1..300) of a code; "" for unknown codes or numbers.
  const std::string& Get(const std::string& code, int64_t number) const;
  // False when the code is not one of the fifteen or number is outside 1..300.
  bool Set(const std::string& code, int64_t number, const std::string& value);
  void Clear();

 private:
  std::array<std::array<std::string, 301>, 15> slots_{};
};

// A trigger row being dispatched (core/triggers/trigger_record.h).
struct TTriggerRecord {
  int64_t RecID = 0;
  std::string Status, CO, Branch, TxTp, StockCode, LinkCode, Description1, PriceCode, Account, SubAccount, DocNo, Text1,
      Text2, Text3, APIRequest, APIResponse, ReturnMsg;
};

// The offline-till request (core/records/otltrig.h).
struct TOtlTrigRequest {
  std::string CO, Branch, TxTp, StockCode, LinkCode, Description1, PriceCode, Account, SubAccount, DocNo, TillNo, Text1,
      Text2, Text3, AllBranches;
  int64_t RetryCnt = 0;
  std::string ErrorText;
};

// The audit row of the download in hand (core/records/audit.h).
struct TAuditRecord {
  std::string ModCode, Account, FormCode, StockCode, LinkCode, Description1, FieldName, FieldDesc, OldText, NewText,
      DTODate, DTOTime, DTOUser, DTOMacID;
  double OldValue = 0;
  double NewValue = 0;
};

// The request of stock ranging (globalstock/ranging.h): the caller's inputs,
// the failure text, and the working values of the last ranging.
struct TRangeRequest {
  int64_t Mode = 0;  // 1 range, 2 range update, 3 de-range
  std::string CO, Branch, StockCode, LinkCode;
  std::string ErrorText;
  int64_t RecID = 0;
  std::string StockType, Description1, PriceCode, WH, FormCode, FieldName, AuditText;
};

// The result of the last kit cost recalculation (masters/kit_costs.h).
struct TKitCostCalc {
  std::string ErrorCode = "0", ErrorMessage;
  // The kit row.
  std::string StockCode, Description1, KitFunction;
  int64_t RecID = 0;
  double OldLastCostExcl = 0, KitCostFactor = 0;
  // Working values.
  double StandardVATRate = 0;  // CO 1
  double ProductionQty = 0;
  double ExtraCostExcl = 0, ExtraCostIncl = 0;
  double KitVATRate = 0;
  // Results.
  double LastCostExcl = 0, LastCostIncl = 0, AvgCostExcl = 0, AvgCostIncl = 0, BuyCostExcl = 0, BuyCostIncl = 0,
         RebateLastExcl = 0, RebateAvgExcl = 0;
  // What the update wrote.
  std::string VATCode;
  double CustomVATRate = 0;
};

// The last combo percentage calculation (masters/combo_perc.h).
struct TComboPerc {
  int64_t ComboNo = 0;
  double SellExcl = 0, SellIncl = 0;  // the header's combo price
  std::string ErrorText;
};

struct TProcessState {
  TSessionContext SessionContext;
  TServiceContext ServiceContext;
  TAppSettings AppSettings;
  TLookupResults LookupResults;
  std::vector<std::string> SQLMemo1, SQLMemo2;
  std::vector<TParameter> ParameterList;
  std::vector<TVatRate> VatRateList;
  std::vector<TAccessRule> AccessRuleList;
  std::vector<TRepAccessRule> RepAccessRuleList;
  TModuleParams ModuleParams;
  TTriggerRecord RemoteTrigger, LocalTrigger;
  TOtlTrigRequest OtlTrigRequest;
  TAuditRecord AuditRecord;
  std::string VarPromErrorText, RebateErrorText;
  TRangeRequest RangeRequest;
  TKitCostCalc KitCostCalc;
  TComboPerc ComboPerc;
};

inline TProcessState ProcessState;

inline TSessionContext& SessionContext = ProcessState.SessionContext;
inline TServiceContext& ServiceContext = ProcessState.ServiceContext;
inline TAppSettings& AppSettings = ProcessState.AppSettings;
inline TLookupResults& LookupResults = ProcessState.LookupResults;
inline std::vector<std::string>& SQLMemo1 = ProcessState.SQLMemo1;
inline std::vector<std::string>& SQLMemo2 = ProcessState.SQLMemo2;
inline std::vector<TParameter>& ParameterList = ProcessState.ParameterList;
inline std::vector<TVatRate>& VatRateList = ProcessState.VatRateList;
inline std::vector<TAccessRule>& AccessRuleList = ProcessState.AccessRuleList;
inline std::vector<TRepAccessRule>& RepAccessRuleList = ProcessState.RepAccessRuleList;
inline TModuleParams& ModuleParams = ProcessState.ModuleParams;
// The head-office row and the store row being dispatched.
inline TTriggerRecord& RemoteTrigger = ProcessState.RemoteTrigger;
inline TTriggerRecord& LocalTrigger = ProcessState.LocalTrigger;
inline TOtlTrigRequest& OtlTrigRequest = ProcessState.OtlTrigRequest;
inline TAuditRecord& AuditRecord = ProcessState.AuditRecord;
// Failure texts two head-office handlers keep for themselves; the dispatcher
// writes them into the row after a false result. Each handler empties its own
// text when it starts.
inline std::string& VarPromErrorText = ProcessState.VarPromErrorText;  // svexa_stkvx_Process: the whole text
inline std::string& RebateErrorText = ProcessState.RebateErrorText;    // svexa_crdrb_Process: after a CR
inline TRangeRequest& RangeRequest = ProcessState.RangeRequest;
inline TKitCostCalc& KitCostCalc = ProcessState.KitCostCalc;
inline TComboPerc& ComboPerc = ProcessState.ComboPerc;

// Back to start-up state: every record above, and MachineConfig.
void ResetGlobals();

// Appends statement + " ;" to the batch; mode "NEW" (any case) empties it first.
bool AddSQL1(const std::string& statement, const std::string& mode = "");
bool AddSQL2(const std::string& statement, const std::string& mode = "");
void ClearSQL1();
void ClearSQL2();
// The batch's lines joined by line breaks.
std::string BatchText(const std::vector<std::string>& batch);

// "S" texts, "I" integers, "D" doubles, "B" flags; "" all four.
void ClearLookupResults(const std::string& kind = "");

}  // namespace tarvo
