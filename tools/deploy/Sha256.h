// SHA-256 of a module's bytes, for verifying an upload by reading it back and for telling which
// build a console holds.
#ifndef VARNEL_DEPLOY_SHA256_H
#define VARNEL_DEPLOY_SHA256_H

#include <cstdint>
#include <string>
#include <vector>

namespace varnel::deploy {

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(const std::vector<uint8_t>& bytes);

}  // namespace varnel::deploy

#endif  // VARNEL_DEPLOY_SHA256_H
