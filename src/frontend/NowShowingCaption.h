// The "Now showing" card of the main and multiplayer menus: which level stands behind them, and
// whose run of it is flown.
#pragma once

class CSlabMenuScreen;

void SetNowShowingCaption(CSlabMenuScreen& menu);
