// Host names of the servers: a service prefix, a number and one of two base
// domains, index 0 the maker's service domain (every caller uses it) and 1
// the partner account service's. The domains are deployment settings
// (section [Dns] of the installation's configuration file, keys Service
// and Partner, see DnsLoadSettings); until read, reserved example domains.
#pragma once

struct HandleRecord;
using HProfile = HandleRecord*;

constexpr unsigned DNS_FLAG_ABSOLUTE = 1;    // a final point: a fully qualified name
constexpr unsigned DNS_FLAG_SUBNUMBER = 2;   // the sub-number even when it is 1

// Writes prefix, number, "." and subNumber when subNumber is not 1 or
// DNS_FLAG_SUBNUMBER is set, ".", the base domain and the final point of
// DNS_FLAG_ABSOLUTE ("Auth1.<domain>" in the usual case). Returns the
// characters written (cut to chars - 1, terminated).
int DnsBuildName(int dnsBase, const char16_t* prefix, unsigned number, int subNumber, unsigned chars,
                 char16_t* buffer, unsigned flags);

// Reads section [Dns] of the deployment settings: Service (base 0) and
// Partner (base 1). A value that is no host name (letters, digits, '-' and
// '.', at most 253 characters) is ignored and logged.
void DnsLoadSettings(HProfile profile);
