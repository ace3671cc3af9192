// `lightbar glm show|check|make`: a sysop's look into highlight files, a check of what would go
// wrong at run time, and highlight files made from JSON.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/caller_options.h"
#include "app/commands.h"
#include "app/tools/formats/colours.h"
#include "app/tools/formats/cp437.h"
#include "app/tools/formats/file_checks.h"
#include "app/tools/formats/file_io.h"
#include "app/tools/formats/glm_file.h"
#include "app/tools/formats/json_source.h"
#include "app/tools/formats/menu_directory.h"
#include "app/tools/glm/glm_auto.h"
#include "app/tools/glm/glm_lint.h"
#include "app/tools/tool_options.h"

namespace app::tools {

namespace {

using lightbar::HighlightRecord;

struct ShowOptions {
  std::string file;
  bool json = false;
};

struct CheckOptions {
  std::string file;
  std::string menus;
  std::string menu;
  std::string doors;
  int cols = 80;
  int rows = 25;
  bool json = false;
  bool all = false;
  std::string module;
};

struct MakeOptions {
  std::string source;
  std::string output;
};

void PrintRecords(const std::string& path, const GlmFile& file, size_t size) {
  std::cout << path << ": " << file.records.size()
            << (file.records.size() == 1 ? " record" : " records") << ", " << size << " bytes\n";
  for (size_t i = 0; i < file.records.size(); ++i) {
    const HighlightRecord r = file.record(i);
    const std::string hotkey = r.hotkey == 0 ? "free" : "hotkey " + DescribeHotkey(r.hotkey);
    char place[64];
    std::snprintf(place, sizeof place, "#%-3zu byte %-6zu ", i + 1, i * HighlightRecord::kSize);
    char corners[64];
    std::snprintf(corners, sizeof corners, "(%d,%d)-(%d,%d)", r.col1, r.row1, r.col2, r.row2);
    std::cout << place << PadRight(hotkey, 20) << " colour " << Hex2(r.colour) << " "
              << PadRight(ColourName(r.colour >> 4), 14) << " " << (r.relative ? "REL" : "ABS")
              << "  " << corners;
    if (r.relative > 1) std::cout << "  (relative byte " << Hex2(r.relative) << ")";
    std::cout << "\n";
    size_t reserved = 0;
    for (size_t b = HighlightRecord::kReservedZero; b < HighlightRecord::kSize; ++b)
      reserved += file.records[i][b] != 0;
    if (reserved != 0)
      std::cout << "     " << reserved << " reserved bytes (7 to 127) are not zero\n";
  }
  if (!file.trailing.empty())
    std::cout << "trailing " << file.trailing.size() << " bytes at byte "
              << file.records.size() * HighlightRecord::kSize
              << ": a partial record, which no reader takes\n";
}

void PrintFindings(const std::string& path, const GlmFindings& findings, bool json) {
  if (json) {
    std::cout << FindingsJson(path, findings).dump(2) << "\n";
    return;
  }
  for (const auto& finding : findings.findings)
    std::cout << path << ": " << FindingLine(finding) << "\n";
  const size_t mistakes = findings.count(GlmFinding::Kind::Mistake);
  const size_t warnings = findings.count(GlmFinding::Kind::Warning);
  std::cout << path << ": "
            << (mistakes == 0
                    ? std::string("no mistakes found")
                    : std::to_string(mistakes) + (mistakes == 1 ? " mistake" : " mistakes"))
            << (warnings == 0
                    ? ""
                    : ", " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings"))
            << "\n";
}

int RunShow(const ShowOptions& options) {
  const std::vector<uint8_t> bytes = ReadCheckedFile(options.file, "glm", "glm show");
  const GlmFile file = GlmFile::FromBytes(bytes);
  if (options.json)
    std::cout << file.toJson().dump(2) << "\n";
  else
    PrintRecords(options.file, file, bytes.size());
  return 0;
}

int RunCheckOne(const CheckOptions& options) {
  GlmCheckSetting setting;
  setting.cols = options.cols;
  setting.rows = options.rows;
  if (!options.menu.empty())
    setting.menu = MenuPlaceFrom(options.menus, options.menu, options.cols, options.rows);
  if (!options.doors.empty()) setting.doors = DoorNames(options.doors);
  CallerOptions caller;
  caller.module = options.module;
  setting.modulePath = caller.modulePath();
  const std::vector<uint8_t> bytes = ReadFileBytes(options.file);
  if (const std::string sign = ScreenFileSign(bytes); !sign.empty())
    throw Failure(options.file + ": an ANSI screen, not a highlight file: " + sign);
  const GlmFindings findings = CheckGlm(GlmFile::FromBytes(bytes), bytes.size(), setting);
  PrintFindings(options.file, findings, options.json);
  return findings.count(GlmFinding::Kind::Mistake) == 0 ? 0 : 1;
}

// check --all: each menu of the directory (NAME.PBM but GLOBAL.PBM) with its highlight file.
int RunCheck(const CheckOptions& options) {
  if (!options.all) {
    if (options.file.empty()) throw UsageError("give FILE, or --all --menus DIR");
    if (!options.menus.empty() && options.menu.empty())
      throw UsageError("--menus needs --menu (or --all)");
    return RunCheckOne(options);
  }
  const char* const tool = "lightbar glm check";
  const MenuPlace place = MenuPlaceFrom(options.menus, "GLOBAL");
  const DirectoryFiles found = FilesEnding(place.directory, ".PBM", tool);
  int status = found.skipped == 0 ? 0 : 1;
  size_t checked = 0;
  for (const DirectoryFile& menu : found.files) {
    if (menu.name == "GLOBAL") continue;
    CheckOptions one = options;
    one.menu = menu.name;
    one.file = place.directory + menu.name + ".GLM";
    std::error_code missing;
    if (!std::filesystem::exists(one.file, missing)) {
      std::cout << one.file << ": no highlight file: " << menu.name
                << " shows without a lightbar (glm auto " << menu.name << " writes one)\n";
      continue;
    }
    try {
      if (RunCheckOne(one) != 0) status = 1;
      ++checked;
    } catch (const std::exception& error) {
      std::cerr << tool << ": " << ShownName(one.file) << ": " << error.what() << "\n";
      status = 1;
    }
  }
  if (checked == 0 && status == 0) {
    std::cerr << tool << ": " << place.directory << ": no menu with a highlight file there\n";
    return 1;
  }
  return status;
}

}  // namespace

CommandRunner AddGlmCommand(CLI::App& program) {
  auto show = std::make_shared<ShowOptions>();
  auto check = std::make_shared<CheckOptions>();
  auto make = std::make_shared<MakeOptions>();
  CLI::App* glm = program.add_subcommand("glm", "list, check and write highlight files (NAME.GLM)");
  glm->require_subcommand(1);

  CLI::App* showCommand = glm->add_subcommand("show", "list the records of a highlight file");
  showCommand->add_option("FILE", show->file, "the highlight file")->required();
  showCommand->add_flag("--json", show->json,
                        "print the file as JSON: the source form of glm make");

  CLI::App* checkCommand = glm->add_subcommand(
      "check", "name every mistake, per record, that would show at run time; exit status 1 if any");
  auto* file = checkCommand->add_option("FILE", check->file, "the highlight file");
  auto* menus = checkCommand->add_option("--menus", check->menus, "the menu directory");
  auto* menu = checkCommand->add_option("--menu", check->menu,
                                        "the menu the file belongs to: its hotkeys and its screen");
  auto* all = checkCommand->add_flag(
      "--all", check->all,
      "check every menu of --menus (each NAME.PBM but GLOBAL.PBM) with its NAME.GLM");
  all->excludes(file)->excludes(menu)->needs(menus);
  menu->needs(menus);
  checkCommand
      ->add_option("--doors", check->doors,
                   "the doors file of serve: the menu's door actions are checked against it")
      ->option_text("FILE")
      ->needs(menus);
  AddScreenSize(*checkCommand, check->cols, check->rows);
  checkCommand->add_flag("--json", check->json, "print the findings as one JSON object");
  checkCommand->add_option("--module", check->module,
                           "with --menu: the module that shows the prompt (default: lightbar.pex "
                           "beside the program)");

  CLI::App* makeCommand =
      glm->add_subcommand("make", "write a highlight file from its JSON source");
  makeCommand->add_option("SOURCE", make->source, "the JSON source (as glm show --json prints it)")
      ->required();
  makeCommand->add_option("-o,--output", make->output, "the highlight file to write")->required();

  const SubcommandRun autoCommand = AddGlmAutoCommand(*glm);

  return [=] {
    if (autoCommand.command->parsed()) return autoCommand.run();
    if (showCommand->parsed()) return RunShow(*show);
    if (checkCommand->parsed()) return RunCheck(*check);
    return MakeFromSource<GlmFile>(make->source, make->output);
  };
}

}  // namespace app::tools
