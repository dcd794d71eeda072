#pragma once
// The program's version (one number for the whole project) and the commit it was built from.
#include <string>

namespace pelmora {

const char* ProjectVersion();  // "1.0.1"
const char* BuildCommit();     // "07c0efa3b1" (or with "-modified"); empty when not built from git

// "pelmora-sim 1.0.1 (commit 07c0efa3b1)": what --version answers, on one line.
std::string VersionLine(const char* program);

}  // namespace pelmora
