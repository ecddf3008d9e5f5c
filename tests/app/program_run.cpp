/*
 * Runs a program as a child process and prepares the demo databases it reads. A caller takes an
 * environment from ProgramEnvironment, hands it to StartProcess, and passes the returned pid to
 * EndOfProcess, which reaps the child; ReadWhole then gives the captured output. The demo SQL
 * holds @NAME@ marks that Substituted fills in before the text is executed. No state is kept
 * between calls, so the caller owns the pid and the files.
 */
#include "tests/app/program_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/schema.h"
#include "tests/support/test_support.h"

namespace tarvo::test {

namespace fs = std::filesystem;

std::vector<std::string> ProgramEnvironment(bool keep_odbc_driver) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    const std::string name = v.substr(0, v.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" &&
        (name.rfind("TARVO_", 0) != 0 || (keep_odbc_driver && name == "TARVO_ODBC_DRIVER")))
      env.push_back(v);
  }
  return env;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The child is given no PATH search, so args must not be empty and args[0] must be a path. When
// fork fails the caller gets -1.
pid_t StartProcess(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out) {
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* f = std::fopen(out.c_str(), "w");
    if (f) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    // execve wants writable, null-terminated pointer arrays; these copies own the characters and
    // must stay unchanged once the pointers are taken.
    std::vector<std::string> a = args, e = env;
    std::vector<char*> av, ev;
    for (auto& s : a) av.push_back(s.data());
    av.push_back(nullptr);
    for (auto& s : e) ev.push_back(s.data());
    ev.push_back(nullptr);
    execve(av[0], av.data(), ev.data());
    // Reached only when execve fails: _exit keeps the child from running on into the test's own
    // code, and the parent sees exit code 127.
    _exit(127);
  }
  return pid;
}

// Polls every 50 ms without blocking. A child ended by SIGTERM (15) gives 143. The pid is reaped
// on either path, so it must not be waited for or signalled afterwards.
int EndOfProcess(pid_t pid, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

std::vector<fs::path> DemoFiles(const std::string& kind) {
  const fs::path data = fs::path(TARVO_SOURCE_DIR) / "scripts/demo-data";
  std::vector<fs::path> files;
  if (kind != "common") files.push_back(data / "company.sql");
  files.push_back(data / (kind + ".sql"));
  std::vector<fs::path> more;
  for (const auto& e : fs::directory_iterator(data)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(kind + "-", 0) == 0 && e.path().extension() == ".sql") more.push_back(e.path());
  }
  // Directory iteration has no defined order, so the sort fixes the load order.
  std::sort(more.begin(), more.end());
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

std::string Substituted(std::string sql, const std::map<std::string, std::string>& values) {
  // The search resumes behind the inserted value, so a value containing its own name cannot loop;
  // names must not be empty.
  for (const auto& [name, value] : values)
    for (size_t at = sql.find(name); at != std::string::npos; at = sql.find(name, at + value.size()))
      sql.replace(at, name.size(), value);
  return sql;
}

void MakeEmbeddedDemoDatabases(const std::string& folder) {
  // The two database names here must match the files created below.
  const std::map<std::string, std::string> values = {
      {"@CO@", "01"},        {"@BRANCH@", "001"},        {"@DB_CONNECTOR@", "SQLite"},
      {"@DB_HOST@", folder}, {"@STORE_DB@", "store.db"}, {"@HQ_DB@", "hq.db"},
      {"@DB_USER@", ""},     {"@DB_PASSWORD@", ""}};
  const fs::path data = fs::path(TARVO_SOURCE_DIR) / "scripts/demo-data";
  auto file = [&](const char* name) { return Substituted(ReadWhole((data / name).string()), values); };
  const fs::path at(folder);
  CreateEmbeddedDatabase((at / "common.db").string(), "common");
  CreateEmbeddedDatabase((at / "hq.db").string(), "company");
  CreateEmbeddedDatabase((at / "store.db").string(), "company");
  ExecSql((at / "common.db").string(), file("common.sql"));
  ExecSql((at / "hq.db").string(), file("company.sql") + file("hq.sql"));
  ExecSql((at / "store.db").string(), file("company.sql"));
}

std::string SqlText(const std::string& value) {
  std::string out;
  // Doubles each single quote: O'Neil becomes O''Neil.
  for (char c : value) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out;
}

}  // namespace tarvo::test
