#pragma once
// A fetched page is kept for the whole run, but the modes read only a few of
// its members; a page's description and changelogs can be megabytes.

#include "mod/mod_page.hpp"

namespace tt::mod {

// Empties (and frees) every member no mode reads: all but Name, UrlAlias,
// AssetID, ModID and, of each release, ModIDStr, Tags, Mainfile, ModVersion
// and Filename.
void DropUnreadMembers(ModPage& page);

}  // namespace tt::mod
