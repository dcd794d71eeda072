#pragma once
// The arrows of the source tree point down. Every `#include "..."` of a source file under a folder
// with a rule must name a file of a folder that the rule allows:
//   platform/engine                      only platform/engine
//   platform/<any other>                 only platform/
//   table flow online front dialogs      the game's folders and platform/, but not platform/sdl
//   services effects (the game)
//   sim                                  sim, the game and platform/
//   desktop                              desktop, the game, platform/ and sim
// tests/, bench/, fuzz/ and apps/ may include anything. An include is read as a path from the
// top of the tree, or from the including file's folder when it names a file there (or starts
// with ./ or ../); one that names no folder of the tree (a library's header in quotes) is no arrow.
#include <filesystem>
#include <string>
#include <vector>

namespace pelmora::testing {

struct UpwardInclude {
    std::string file;     // from the top of the tree
    int line = 0;         // 1-based
    std::string include;  // as written
    std::string rule;     // what the file's folder may include
};

struct IncludeScan {
    std::vector<UpwardInclude> upward;  // by file, then line
    int files = 0;                      // source files read under a rule
    int includes = 0;                   // arrows among them
};

IncludeScan ScanIncludes(const std::filesystem::path& root);

// "file:line: includes "x"; <rule>"
std::string Describe(const UpwardInclude& arrow);

}  // namespace pelmora::testing
