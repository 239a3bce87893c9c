// Connects the catalogue's level loading to the atlas plane's table of turned tiles.
#pragma once

// Call once at start-up, before a level is loaded for flying.
void ConnectAtlasToCatalogue();
