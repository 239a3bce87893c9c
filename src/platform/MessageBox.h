// A message box with no owner window; the text goes to standard error when no box can be shown
// (no display).
#pragma once

#include <string_view>

namespace plat {

enum class MessageIcon { kError, kWarning, kInformation };

void ShowMessageBox(std::u16string_view text, std::u16string_view title, MessageIcon icon);

}  // namespace plat
