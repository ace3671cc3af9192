/*
 * Builds one view of the menu and passes it to each screen check in turn, all of them given the
 * same `out`, with the colour and reach checks first.
 */
#include "app/tools/glm/checks/screen_checks.h"

#include "app/tools/glm/checks/caller_view.h"
#include "app/tools/glm/checks/highlight_colour.h"
#include "app/tools/glm/checks/reach.h"
#include "app/tools/glm/checks/screen_faults.h"

namespace app::tools::checks {

void AddScreenChecks(const GlmFile& file, const MenuPlace& place, const std::string& modulePath,
                     std::vector<GlmFinding>& out) {
  // The view must exist before any check runs; its records already have absolute corners.
  const CallerView view = ViewForCaller(file, place, modulePath);
  CheckHighlightColours(view, out);
  CheckReach(view, out);
  CheckPromptScroll(view, out);
  CheckBlocksOverTexts(view, file, out);
  CheckCornerLimits(view, file, out);
  CheckCallerTexts(view, file, out);
  CheckMarksWithoutOption(view, out);
  CheckLastColumnAndRow(view, out);
}

}  // namespace app::tools::checks
