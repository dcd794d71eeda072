/*
 * Builds the one-line version text, adding the commit part only when one is known.
 */
#include "platform/engine/Version.h"

namespace pelmora {

std::string VersionLine(const char* program) {
    std::string line = std::string(program) + " " + ProjectVersion();
    if (*BuildCommit()) line += std::string(" (commit ") + BuildCommit() + ")";
    return line;
}

}  // namespace pelmora
