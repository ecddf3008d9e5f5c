// Running the built program as a supervisor does: a child process with an
// environment of its own and its output in a file, and the demo rows
// (scripts/demo-data) as the databases it serves.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tarvo::test {

std::string ReadWhole(const std::string& path);

// A child process running args with exactly env, its output (both streams)
// into out.
pid_t StartProcess(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out);

// This test's environment without what chooses the program's display,
// platform or settings (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM, TARVO_*),
// TARVO_ODBC_DRIVER kept where keep_odbc_driver.
std::vector<std::string> ProgramEnvironment(bool keep_odbc_driver = false);

// The exit code once the process ends within ms (128 + the signal when a
// signal ended it); else it is killed and -1.
int EndOfProcess(pid_t pid, int ms);

// The demo files of one database kind ("common", "hq", "store"), as
// scripts/demo loads them: company.sql first for hq and store, then KIND.sql
// and KIND-*.sql in name order.
std::vector<std::filesystem::path> DemoFiles(const std::string& kind);

// The demo rows of company 01, branch 001 in the embedded files common.db,
// hq.db and store.db of folder (common.sql, company.sql, hq.sql): the
// service row of category RETAIL names the two company files there.
void MakeEmbeddedDemoDatabases(const std::string& folder);

// sql with each name of values replaced by its value.
std::string Substituted(std::string sql, const std::map<std::string, std::string>& values);

// value as it stands inside an SQL string literal.
std::string SqlText(const std::string& value);

}  // namespace tarvo::test
