// Putting a module into a console's folder so that the folder holds, at every moment, a whole
// module under the host's name or under NAME.previous: the new one is uploaded as NAME.new and
// verified, the old one renamed to NAME.previous, then the new one renamed to NAME. Also what the
// folder holds (--deployed) and putting NAME.previous back (--rollback).
#ifndef VARNEL_DEPLOY_DEPLOYMENT_H
#define VARNEL_DEPLOY_DEPLOYMENT_H

#include <cstdint>
#include <string>
#include <vector>

#include "FtpClient.h"
#include "FtpTarget.h"

namespace varnel::deploy {

inline constexpr char kPreviousSuffix[] = ".previous";
inline constexpr char kUploadSuffix[] = ".new";

// Where the steps' lines go: results on standard output, failures and warnings on standard error,
// each one line that starts with the program's name.
struct Reporter {
    std::string program;
    void Say(const std::string& line) const;
    void Warn(const std::string& line) const;
    // Prints the error and returns status, for `return reporter.Fail(...)`.
    int Fail(unsigned status, const std::string& line) const;
};

// Each returns the exit status (ExitStatus.h), having said what the folder holds.
int DeployModule(FtpClient& client, const FtpTarget& target, const std::string& name,
                 const std::vector<uint8_t>& module, bool verifyByReading, const Reporter& reporter);
int ShowDeployed(FtpClient& client, const FtpTarget& target, const std::string& name, const Reporter& reporter);
int RollBack(FtpClient& client, const FtpTarget& target, const std::string& name, const Reporter& reporter);

}  // namespace varnel::deploy

#endif  // VARNEL_DEPLOY_DEPLOYMENT_H
