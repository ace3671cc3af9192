// What the caller's screen does to the blocks: the prompt's scroll, blocks away from their
// texts, corners past what a record holds, option texts that differ from caller to caller, marks
// on the screen with no option, and writes in the last column or row or past it.
#pragma once

#include <vector>

#include "app/tools/formats/glm_file.h"
#include "app/tools/glm/checks/caller_view.h"

namespace app::tools::checks {

// The widest column a corner can name: corners are signed bytes.
inline constexpr int kMaxCornerColumn = 127;

// An option text as the host shows it to a made-up caller other than the tools' own; it differs
// from the tools' one when the text holds the caller's name, node, the time or the like.
std::string ShownToAnotherCaller(const MenuPlace& place, const std::string& text);

void CheckPromptScroll(const CallerView& view, std::vector<GlmFinding>& out);
void CheckBlocksOverTexts(const CallerView& view, const GlmFile& file,
                          std::vector<GlmFinding>& out);
void CheckCornerLimits(const CallerView& view, const GlmFile& file, std::vector<GlmFinding>& out);
void CheckCallerTexts(const CallerView& view, const GlmFile& file, std::vector<GlmFinding>& out);
void CheckMarksWithoutOption(const CallerView& view, std::vector<GlmFinding>& out);
void CheckLastColumnAndRow(const CallerView& view, std::vector<GlmFinding>& out);

}  // namespace app::tools::checks
