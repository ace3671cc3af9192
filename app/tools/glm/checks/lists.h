// Options stacked in a column make a list: the blocks whose columns overlap, one to a row. What
// `glm auto` gives a common left edge and width, and what `glm check` walks with Down and Up.
#pragma once

#include <vector>

#include "app/tools/glm/checks/caller_view.h"

namespace app::tools::checks {

// Groups of indexes into `rects`, each sorted from the top, of two rects or more. A rect joins a
// group when its columns overlap a member's and no member shares a row with it; a rect that
// could join two groups joins the first.
std::vector<std::vector<size_t>> StackedLists(const std::vector<Rect>& rects);

}  // namespace app::tools::checks
