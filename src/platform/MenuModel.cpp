/*
 * Keeps the menu items in a vector and answers each setter and query by a linear search for the
 * id, so that when two items share an id only the one added first is found.
 */
#include "platform/MenuModel.h"

#include <utility>

namespace plat {

void MenuModel::Add(int32_t id, std::u16string menu, std::u16string caption, std::u16string accelerator) {
    MenuItem item;
    item.id = id;
    item.menu = std::move(menu);
    item.caption = std::move(caption);
    item.accelerator = std::move(accelerator);
    items_.push_back(std::move(item));
}

// The pointer holds only until the next Add, which may move the items.
MenuItem* MenuModel::FindMutable(int32_t id) {
    for (MenuItem& item : items_) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

const MenuItem* MenuModel::Find(int32_t id) const { return const_cast<MenuModel*>(this)->FindMutable(id); }

bool MenuModel::Enable(int32_t id, bool enabled) {
    MenuItem* item = FindMutable(id);
    if (item) item->enabled = enabled;
    return item != nullptr;
}

bool MenuModel::Check(int32_t id, bool checked) {
    MenuItem* item = FindMutable(id);
    if (item) item->checked = checked;
    return item != nullptr;
}

bool MenuModel::IsChecked(int32_t id) const {
    const MenuItem* item = Find(id);
    return item && item->checked;
}

// An unknown id reads as disabled, though a new item starts enabled.
bool MenuModel::IsEnabled(int32_t id) const {
    const MenuItem* item = Find(id);
    return item && item->enabled;
}

}  // namespace plat
