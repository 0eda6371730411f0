// Key files read at run time, for the test peers and the tests that play a
// server's part: they need the same values the build put into the program
// (the file ZV_KEY_FILE names) and the private halves of the project's test
// keys, which only they read. The product never links this.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// name -> value, most significant byte first, as the file writes it.
using NetKeyValues = std::map<std::string, std::vector<uint8_t>>;

// Reads a key file: one `name = hex` per line, `#` starts a comment. False,
// with the line at fault in error, for anything else or a name given twice.
bool NetKeyFileRead(const char* path, NetKeyValues* values, std::string* error);

// The key file the build was configured with.
const char* NetKeysTestingKeyFile();
// The private halves of the project's test keys: kx_server_secret,
// store_rsa_private_exponent, store_rsa_prime_1, store_rsa_prime_2.
const char* NetKeysTestingPrivateFile();
