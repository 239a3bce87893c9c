// The window's menu kept as data: items keep their check and enabled state by id.
#include <gtest/gtest.h>

#include "platform/MenuModel.h"

TEST(MenuModel, ItemsKeepTheirStateByIdAndUnknownIdsAreRefused) {
    plat::MenuModel menu;
    menu.Add(40013, u"&Game", u"&New");
    menu.Add(40019, u"&View", u"&Centre on Player");
    EXPECT_TRUE(menu.IsEnabled(40013));
    EXPECT_FALSE(menu.IsChecked(40019));

    EXPECT_TRUE(menu.Check(40019, true));
    EXPECT_TRUE(menu.Enable(40013, false));
    EXPECT_TRUE(menu.IsChecked(40019));
    EXPECT_FALSE(menu.IsEnabled(40013));
    EXPECT_FALSE(menu.IsChecked(40013));  // one item's state is not another's

    EXPECT_FALSE(menu.Check(1, true));
    EXPECT_FALSE(menu.IsEnabled(1));
}
