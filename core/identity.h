// Identity of the machine and the program, kept in the session context at
// start-up. No routine raises; each gives its failure value instead.
//
//  GetPCName        host name (gethostname), first 20 characters; "" on failure.
//  GetMACAddress    hardware address of the first network adapter in name
//                   order under /sys/class/net, leaving out "lo", addresses
//                   that are all zero and adapters without a six-byte address;
//                   "MACAddress Not Found" when there is none.
//  GetAdapterMAC    one adapter's address; "Mac NOT Found" when it cannot be
//                   read or is not six bytes.
//  GetVolumeSerial  low 32 bits of statvfs("/").f_fsid (for ext4 derived from
//                   the file system UUID) as eight upper-case hex digits;
//                   "" on failure.
//  GetWindowsUser   name of the effective user of the process; "" on failure.
//  GetIPAddress     last IPv4 address, in resolver order, of the host name;
//                   "" when it does not resolve.
//  GetProgramVersion  the build's four-part file version as major.minor.release
//                   with minor and release at least two digits; "0.0.0" and
//                   ok false when the version is missing or malformed, in which
//                   case the caller shows kProgramVersionFailed.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvo {

inline constexpr char kMACNotFound[] = "MACAddress Not Found";
inline constexpr char kAdapterMACNotFound[] = "Mac NOT Found";
inline constexpr char kProgramVersionFailed[] = "Get Program Version FAILED";

std::string GetPCName();

std::string GetMACAddress();
// As GetMACAddress over the adapters listed in net_dir (tests).
std::string GetMACAddressIn(const std::filesystem::path& net_dir);
// adapter is the adapter's name ("eth0"); net_dir the folder that lists them.
std::string GetAdapterMAC(const std::string& adapter, const std::filesystem::path& net_dir = "/sys/class/net");
// "00-1A-2B-3C-4D-5E".
std::string FormatMACAddress(const std::array<uint8_t, 6>& address);

std::string GetVolumeSerial();
// "0A1B2C3D".
std::string FormatVolumeSerial(uint32_t serial);

std::string GetWindowsUser();

std::string GetIPAddress();
// Last IPv4 address that host resolves to; "" when it does not resolve.
std::string ResolveLastIPv4(const std::string& host);

// "1.2.3.4" -> "1.02.03". Anything but four decimal numbers of at most 16 bits
// gives "0.0.0" with *ok false. ok may be null.
std::string FormatProgramVersion(const std::string& four_part, bool* ok);
// FormatProgramVersion of the version the program was built with.
std::string GetProgramVersion(bool* ok = nullptr);

}  // namespace tarvo
