// Company login: loads the login context of the service row's company and
// branch (company, branch, period, shared branches, parameters, VAT rates,
// access rules) into SessionContext.
//
// Every login starts from an empty context: the parameter, VAT, access and
// report-access lists, every ModuleParams slot and the login fields of
// SessionContext are emptied before the new company's values load, so nothing
// of a previous company survives, also not after a failed login.
//
// Each sli_ routine reads the store database through a query of its own. A
// database error of SysCompany, SysBranch, SysBRShare, GLGBankMaster or
// SysCurrencyMst shows the system error window and is raised again.
#pragma once

namespace tarvo {

// True when the SysCompany and SysBranch rows were found and the parameters
// loaded (a company without VAT rates still logs in); false with the cause in
// LastError otherwise. Database errors raise; a parameter read as a whole
// number (CO 40, GLG 29, GLG 30, SVR 2) that is none raises
// std::invalid_argument "Parameter SVR 2 '30 s' is not a whole number".
bool LoginCompany();

// Empties ParameterList, VatRateList, AccessRuleList, RepAccessRuleList and
// ModuleParams.
void ClearSessionLists();
// Puts every login field of SessionContext back to its start value.
void ClearLoginFields();

bool sli_LoadCompany();
bool sli_LoadBranch();
// Always true: shared company := login company; shared branch := SysBRShare
// column, or the login branch when there is no row.
bool sli_SharedBranches();
// Parameters, VAT rates and access rules, then the company, currency, ledger
// and bank values. False (LastError from the loader) when the parameters could
// not be loaded; a missing VAT rate or access rule does not stop it.
bool sli_LoadCompanyParams();
void sli_LoadDefaultBank();
void sli_LoadCCYDetails();

}  // namespace tarvo
