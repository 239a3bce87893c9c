// What a pack on this machine says of itself in its manifest "pack.json": id, edition and title.
// The pack search list reads it for every pack it merges; the repository for the packs it keeps.
#pragma once

#include "content/Edition.h"
#include "foundation/TString.h"

// path is a ".fyqpack" file (its entry "pack.json") or a pack folder (folder/pack.json). The
// outputs are emptied first (edition 0.0); the edition stays 0.0 when it is missing or does not
// read; title may be null. True when the manifest names a non-empty id. Reports nothing.
bool ReadLocalPackEdition(const CTString& path, CTString& id, Edition& edition, CTString* title);
