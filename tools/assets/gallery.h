#pragma once
// mzo-assets --gallery DIR: contact sheets of every picture family and a table of the sounds.
#include <string>

#include "assets/catalogue.h"

namespace mzo::assets {

// Reads the generated tree (root: build/assets) and writes DIR/index.html with one contact
// sheet per family (DIR/<family>.png) and every sound's length, peak and loudness.
bool writeGallery(const Catalogue& catalogue, const std::string& root, const std::string& dir, std::string& error);

}  // namespace mzo::assets
