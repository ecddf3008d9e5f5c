// Machine configuration file "MSHelp16.cnf" and the connection string form.
//
// The file is an INI file shared by the programs of the suite on a machine.
// It is found under the folder that stands for drive C: (environment variable
// TARVO_DRIVE_C, default "/var/lib/tarvo/C"):
//   base = C/"Program Files" when it exists; C/"Program Files (x86)" replaces
//          it when that exists; neither: there is no configuration.
//   base/"Common Files/Microsoft Shared" must exist, then its "MSHelp16"
//   folder, then the file "MSHelp16.cnf" in it.
//
// Reading follows the profile rules of the platform the file comes from:
//  - "[name]" starts a section; "key=value" lines belong to the last section;
//    lines starting with ';', lines without '=' and lines before the first
//    section are ignored; CRLF line ends and a UTF-8 BOM are accepted.
//  - Section and key names are trimmed of surrounding blanks, both in the file
//    and in the lookup, and compared without regard to ASCII letter case. So
//    the lookup of "BDActive " also finds a key written "BDActive".
//  - The value is the text after the first '=', trimmed of surrounding blanks;
//    one pair of matching surrounding quotes (' or ") is then removed.
//  - Only the first section of a name is searched, and in it the first key
//    of a name is taken; a missing key gives its default.
//
// MachineConfig fields are named section + key ("CommonHost", "TillCompany",
// "HelpDeviceBDActive" for "BDActive "); each starts at its default.
//
// Passwords are plain text in the file; the connection string built from them
// must never be logged, shown or written to a file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/connection.h"

namespace tarvo {

// Parsed INI text. Thread-compatible value type.
class IniFile {
 public:
  static IniFile Parse(std::string_view text);
  // Empty when the file cannot be opened or read.
  static std::optional<IniFile> Load(const std::filesystem::path& path);

  // True when the text has a section of that name.
  bool HasSection(std::string_view section) const;
  // The value of key in section, or fallback when either is missing.
  std::string ReadString(std::string_view section, std::string_view key, const std::string& fallback) const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  std::vector<Section> sections_;
};

struct MachineConfigData {
  // [System]
  std::string SystemFormat = "A";
  // [Common]: the common database connection.
  std::string CommonConnector;
  std::string CommonHost;
  std::string CommonUser;
  std::string CommonPswd;
  std::string CommonDBName;
  std::string CommonOnAzure = "N";
  std::string CommonSvrCat;  // "ALL" is read as empty
  // [Local]
  std::string LocalConnector;
  std::string LocalHost;
  std::string LocalUser;
  std::string LocalPswd;
  std::string LocalDBName;
  std::string LocalStandAloneTill = "Y";
  std::string LocalOnAzure = "N";
  // [Till]
  std::string TillConnector;
  std::string TillHost;
  std::string TillUser;
  std::string TillPswd;
  std::string TillDBName;
  std::string TillAllowDBConnect = "N";
  std::string TillOnAzure = "N";
  std::string TillCompany;  // preset of the login company
  std::string TillBranch;   // preset of the login branch
  std::string TillFixIP = "N";
  std::string TillVistrel;
  std::string TillScaleAttached = "N";
  std::string TillScalePort;
  std::string TillScaleBaudRate = "9600";
  std::string TillScaleDataBits = "8";
  std::string TillScaleStopBits = "1";
  std::string TillScaleParity = "None";
  std::string TillScaleMachine = "Others";
  std::string TillSignPad = "N";
  std::string TillSignPadType;
  std::string TillTillLoginWH;
  std::string TillCardDeviceType = "M";
  std::string TillCardDeviceID;
  std::string TillAltPrinter1;
  std::string TillAltPrinter2;
  std::string TillAltPrinter3;
  // [HelpDevice]
  std::string HelpDeviceDeviceActive = "N";
  std::string HelpDeviceDeviceIni;
  std::string HelpDeviceDeviceUseCP;
  std::string HelpDeviceDeviceCP;
  std::string HelpDeviceDeviceUseIP;
  std::string HelpDeviceDeviceIPAddr;
  std::string HelpDeviceDeviceIPPort;
  std::string HelpDeviceRevmaxActive = "N";
  std::string HelpDeviceRevmaxURL;
  std::string HelpDeviceBDActive = "N";  // key "BDActive " (trailing blank)
  std::string HelpDeviceBDDeviceCode;
  std::string HelpDeviceBDDeviceName;
};

// The process-wide configuration; only the user-interface thread touches it.
inline MachineConfigData MachineConfig;

// Every field back to its default.
void ResetMachineConfig();

struct MachineConfigLoad {
  bool found = false;          // the location rule arrived at an existing file
  bool loaded = false;         // the file was read into MachineConfig
  bool has_common = false;     // ... and it has a [Common] section
  std::filesystem::path path;  // the file read, or the one expected
  std::string message;         // why nothing was read; empty when loaded
};

// The folder that stands for drive C:.
std::filesystem::path DriveCFolder();

// The file the location rule arrives at. When a folder of the rule is missing
// this is the path the file would have: below "Program Files" when only that
// base exists, else below "Program Files (x86)".
std::string MachineConfigPath();

// Resets MachineConfig, then reads the file of the location rule into it.
// Nothing is read when a folder or the file is missing or unreadable.
MachineConfigLoad LoadMachineConfig();
// As above from an explicit file, without the location rule.
MachineConfigLoad LoadMachineConfigFrom(const std::filesystem::path& file);

// What makes a connection's values unusable, for a message; empty when they
// can be used. The connector must be known (see IsKnownConnector); for SQL
// Server the host is a server name ("server", "server,port", "server:port",
// "server\\instance", an IPv6 address), the port a whole number from 1 to
// 65535 and the database a name of at most 128 characters; for the embedded
// engine the host is a folder (empty: the program folder) and the database a
// file name. No value may hold a control character. key("Host") gives the
// name that the message calls a value by. The password is never looked at.
std::string ConnectValuesProblem(const std::string& connector, const std::string& host, const std::string& database,
                                 const std::function<std::string(const std::string&)>& key);
// SQLite (the embedded engine), or SQL Server as empty, "SQLServer", "SQL
// Server", "MSSQL", "ADO" or "ODBC"; letter case and blanks ignored.
bool IsKnownConnector(const std::string& connector);
// What makes the loaded [Common] section unusable, naming the file and the
// key ("... MSHelp16.cnf: [Common] Port ..."); empty when it can be used.
std::string CommonConfigProblem(const MachineConfigLoad& load);

// The connection string of a database, values put in as they are. Kept for
// the record; connections are opened from a ConnectSpec. Contains the
// password: never log it. connector and azure have no effect.
std::string BuildConnectString(const std::string& host, const std::string& database, const std::string& user,
                               const std::string& password, const std::string& connector, const std::string& azure);

// The structured connection values. connect_timeout_seconds comes from the
// environment variable TARVO_CONNECT_TIMEOUT (whole seconds above 0), else 30;
// busy_timeout_ms (embedded engine) from TARVO_BUSY_TIMEOUT_MS (whole
// milliseconds above 0), else 0 (the connect time-out).
db::ConnectSpec MakeConnectSpec(const std::string& connector, const std::string& host, const std::string& database,
                                const std::string& user, const std::string& password);

}  // namespace tarvo
