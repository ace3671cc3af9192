/*
 * Runs the `glm check` rules on a menu's highlight file and words the mistakes for the preview's
 * messages. Both public functions go through CheckMenu, which reads the file anew on each call.
 * One names the checks, the other explains why no frame could be made.
 */
#include "app/tools/preview/nothing_lights.h"

#include "app/tools/formats/file_io.h"
#include "app/tools/glm/glm_lint.h"

namespace app::tools {

namespace {

GlmFindings CheckMenu(const MenuPlace& place, const std::string& modulePath) {
  GlmCheckSetting setting;
  setting.cols = place.cols;
  setting.rows = place.rows;
  setting.menu = place;
  setting.modulePath = modulePath;
  // Needs the .GLM file to exist; its size in bytes is passed on beside the parsed file.
  const std::vector<uint8_t> bytes = ReadFileBytes(place.file(".GLM"));
  return CheckGlm(GlmFile::FromBytes(bytes), bytes.size(), setting);
}

}  // namespace

std::string ChecksWithMistakes(const MenuPlace& place, const std::string& modulePath) {
  std::string names;
  // The loop holds on to the returned object as a whole, not just its list, so the findings stay
  // valid to the end.
  for (const GlmFinding& finding : CheckMenu(place, modulePath).findings)
    if (finding.kind == GlmFinding::Kind::Mistake && !finding.check.empty() &&
        names.find(finding.check) == std::string::npos)
      names += (names.empty() ? "" : ", ") + finding.check;
  return names;
}

std::string WhyNothingLights(const MenuPlace& place, const std::string& modulePath) {
  std::string line = place.directory + place.name + ": Down lights no option the caller can see";
  const GlmFindings findings = CheckMenu(place, modulePath);
  // Keeps the line short: five mistakes give three reasons and "; and 2 more".
  constexpr size_t kNamed = 3;
  size_t named = 0, more = 0;
  for (const GlmFinding& finding : findings.findings) {
    if (finding.kind != GlmFinding::Kind::Mistake) continue;
    if (named == kNamed) {
      ++more;
      continue;
    }
    std::string reason = FindingLine(finding);
    // When the text has no line break, find gives npos and the whole of it is kept.
    reason = reason.substr(0, reason.find('\n'));  // without what the caller sees and the fix
    line += (named == 0 ? ": " : "; ") + reason;
    if (!finding.check.empty()) line += " (glm check: " + finding.check + ")";
    ++named;
  }
  if (more > 0) line += "; and " + std::to_string(more) + " more (glm check names them)";
  // No mistake was named, so none was counted in `more` either, and the line gives the other
  // possible reasons.
  if (named == 0)
    line +=
        ": glm check finds no mistake; no block is of an option offered to the caller, or "
        "the caller is not offered the lightbar";
  return line;
}

}  // namespace app::tools
