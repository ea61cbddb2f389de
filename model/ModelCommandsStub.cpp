// Temporary bodies of the command handlers and parameter getters until their own files exist.
#include "model/CirculationModel.h"

// Each body ignores its arguments, leaves the model unchanged and returns one fixed result (0,
// false or the text "Not Found"), so callers link and run with every command and parameter treated
// alike.
int CCirculationModel::OnParameterCommand(CDC*, const wchar_t*, float) { return 0; }
bool CCirculationModel::OnPathologyCommand(const wchar_t*, float) { return false; }
bool CCirculationModel::OnInterventionCommand(CDC*, const wchar_t*) { return false; }
int CCirculationModel::OnRegulationCommand(const wchar_t*, float) { return 0; }
int CCirculationModel::OnRespirationCommand(const wchar_t*, float) { return 0; }
int CCirculationModel::OnIcpCommand(CDC*, const wchar_t*) { return 0; }
bool CCirculationModel::OnSimulationCommand(CDC*, const wchar_t*) { return false; }
std::wstring CCirculationModel::GetValueText(const wchar_t*) { return L"Not Found"; }
// The range is left unwritten, so a caller has to test the result before it reads the struct.
bool CCirculationModel::GetParamRange(const wchar_t*, ParamRange*) { return false; }
float CCirculationModel::GetParamValue(const wchar_t*) { return 0; }
int CCirculationModel::GetCommandState(const wchar_t*) { return 0; }
int CCirculationModel::IsCommandChecked(const wchar_t*) { return 0; }
