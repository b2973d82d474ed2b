#pragma once
// Finds the asset names that C++ sources use, and checks them against the catalogue.
#include <string>
#include <vector>

namespace mzo::assets {

struct Reference {
  std::string name;     // the literal as written ("s%d-wild.png", "sfx/button", "-bonus.png")
  std::string pattern;  // glob form: "s*-wild.png"; equal to name when it has no wildcard
  std::string where;    // "path:line"
};

// The references in one source text (comments skipped, raw strings understood).
std::vector<Reference> scanSource(const std::string& text, const std::string& path);

// Walks a folder for .h/.hpp/.cc/.cpp/.cxx/.inl files and scans each; unreadable files are skipped.
// files receives every path read (for the build's dependency file).
std::vector<Reference> scanTree(const std::string& folder, std::vector<std::string>* files = nullptr);

// fnmatch-style glob with '*' and '?' only.
bool globMatch(const std::string& pattern, const std::string& text);

// References not satisfied by any known name. ignored are globs of literals that are not art;
// dataFiles are names of authored data files (plugins.json, tasks1.json ...) that never count.
std::vector<Reference> missingReferences(const std::vector<Reference>& refs,
                                         const std::vector<std::string>& knownNames,
                                         const std::vector<std::string>& ignored,
                                         const std::vector<std::string>& dataFiles);

}  // namespace mzo::assets
