// The window's menu as data. SDL windows have no menu bar, so the game keeps its menu as a model:
// each item's id, caption, and checked and enabled state, changed and read the way a native menu
// would be. Nothing draws it; its commands are reached through the game's own keys and screens,
// and a window "with a menu" is no taller for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct MenuItem {
    int32_t id = 0;
    std::u16string menu;     // the caption of the menu it belongs to ("&Game")
    std::u16string caption;  // "&New"
    std::u16string accelerator;
    bool checked = false;
    bool enabled = true;
};

class MenuModel {
public:
    void Add(int32_t id, std::u16string menu, std::u16string caption, std::u16string accelerator = {});
    // False when no item has the id (as the native calls report -1).
    bool Enable(int32_t id, bool enabled);
    bool Check(int32_t id, bool checked);
    bool IsChecked(int32_t id) const;
    bool IsEnabled(int32_t id) const;
    const MenuItem* Find(int32_t id) const;
    bool Empty() const { return items_.empty(); }

private:
    MenuItem* FindMutable(int32_t id);
    std::vector<MenuItem> items_;
};

}  // namespace plat
