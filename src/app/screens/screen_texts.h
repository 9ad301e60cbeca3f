#pragma once
// The English texts of every key the device screens of this room look up in the shared text
// table (notifications, sibling-app page, connection screen, settings menu), for the table's data. Keys in
// the order they are listed in the table; texts written for this project.

#include <string>
#include <utility>
#include <vector>

namespace app {

const std::vector<std::pair<std::string, std::string>>& ScreenTextsEnglish();
// The English text of a key of this room, or the key itself.
std::string ScreenTextEnglish(const std::string& key);

}  // namespace app
