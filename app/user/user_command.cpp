// `lightbar user add|set|list|show|passwd|del|migrate`: the sysop's hand on the user base, the
// one writer of it.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/caller_options.h"
#include "app/command_error.h"
#include "app/commands.h"
#include "app/user/password_prompt.h"
#include "app/user/users_option.h"
#include "board/state/state_directory.h"
#include "board/users/password.h"
#include "board/users/user_base.h"

namespace app {

namespace {

using board::User;
using board::UserBase;

// The fields a sysop may give; each left out keeps its value (or a new user's default).
struct FieldOptions {
  // Optional, so that a value given as 0 differs from an option left out: set with --level 0
  // lowers the level to 0, while set without --level leaves it alone.
  std::optional<int> level;
  std::optional<std::string> accessFlags;
  std::optional<std::string> birth;
  std::optional<int> sex;
  std::optional<int> valueA;
  std::optional<int> valueB;
  std::optional<std::string> settings;
  std::optional<std::string> real;

  // Binds the options to this object's members, so the object must stay in place until the parse
  // is over.
  void addTo(CLI::App& command) {
    command.add_option("--level", level, "the user's level, 0 to 65535 (new users: 0)")
        ->check(CLI::Range(0, 65535));
    command.add_option("--access-flags", accessFlags, "access flags, hexadecimal (new users: 0)");
    command.add_option("--birth", birth, "birth date, YYYY-MM-DD (new users: 1970-01-01)");
    command.add_option("--sex", sex, "the sex byte, 0 to 255 (new users: 0)")
        ->check(CLI::Range(0, 255));
    command.add_option("--value-a", valueA, "the host's value A, 0 to 65535 (new users: 0)")
        ->check(CLI::Range(0, 65535));
    command.add_option("--value-b", valueB, "the host's value B, 0 to 65535 (new users: 0)")
        ->check(CLI::Range(0, 65535));
    command.add_option("--settings", settings,
                       "settings flags, hexadecimal (new users: 0x2000, the lightbar on)");
    command
        .add_option("--real", real,
                    "the real name doors' drop files give, where it is not the login name; "
                    "\"\" clears it (new users: none)")
        ->option_text("NAME");
  }

  // Copies only the given fields into the user. A bad value throws part of the way through, so
  // callers apply to a local User and write it to the base only afterwards.
  void applyTo(User& user) const {
    // The range checks in addTo have already limited these numbers, so the narrowing casts here
    // and below lose nothing.
    if (level) user.level = static_cast<uint16_t>(*level);
    if (accessFlags) user.accessFlags = ParseHex(*accessFlags, "--access-flags");
    if (birth) user.birth = ParseDate(*birth, "--birth");
    if (sex) user.sex = static_cast<uint8_t>(*sex);
    if (valueA) user.valueA = static_cast<uint16_t>(*valueA);
    if (valueB) user.valueB = static_cast<uint16_t>(*valueB);
    if (settings) user.settingsFlags = ParseHex(*settings, "--settings");
    if (real) {
      if (const std::string why = board::CheckRealName(*real); !why.empty())
        throw UsageError("--real: '" + *real + "': " + why);
      user.real = *real;
    }
  }
};

// One object serves all verbs; what a verb has no option for keeps its default. An empty users
// text selects the default base in the state directory.
struct UserOptions {
  std::string state;
  std::string users;
  std::string from;  // migrate's
  std::string to;
  std::string name;
  FieldOptions fields;
  bool passwordStdin = false;
  bool json = false;
};

std::string Hex(uint32_t value) {
  // Room enough for the longest result, 0xFFFFFFFF with its end mark: 11 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

nlohmann::json ToJson(const User& user) {
  // Flags go out as hexadecimal text, the form their options take, and the dates as text too. The
  // JSON library sorts the keys, so the order here does not show in the output.
  return {{"name", user.name},
          {"level", user.level},
          {"accessFlags", Hex(user.accessFlags)},
          {"birth", board::DateText(user.birth)},
          {"sex", user.sex},
          {"valueA", user.valueA},
          {"valueB", user.valueB},
          {"settings", Hex(user.settingsFlags)},
          {"real", user.real}};
}

void PrintUser(const User& user) {
  // The sex byte is cast to int because a stream would print a uint8_t as a character: 65 would
  // come out as A.
  std::cout << user.name << ": level " << user.level << ", access flags " << Hex(user.accessFlags)
            << ", born " << board::DateText(user.birth) << ", sex " << int(user.sex) << ", values "
            << user.valueA << " and " << user.valueB << ", settings " << Hex(user.settingsFlags);
  if (!user.real.empty()) std::cout << ", real name " << user.real;
  std::cout << "\n";
}

std::unique_ptr<UserBase> OpenBase(const UserOptions& options, board::UserBaseAccess access) {
  return board::OpenUserBase(UsersLocation(options.users, board::StateDirectory(options.state)),
                             access);
}

// Copies every user of --from, hashes as they are, into --to in one transaction.
void Migrate(const UserOptions& options) {
  const std::string state = board::StateDirectory(options.state);
  const board::UserBaseLocation from = UsersLocation(options.from, state, "--from");
  const board::UserBaseLocation to = UsersLocation(options.to, state, "--to");
  // The accounts are copied out and the source base is closed at the end of this statement, before
  // the target is opened. A source that cannot be read therefore leaves no new target behind.
  const auto accounts = board::OpenUserBase(from, board::UserBaseAccess::ReadOnly)->accounts();
  auto target = board::OpenUserBase(to, board::UserBaseAccess::Create);
  target->addAll(accounts);
  // The notice goes to standard error, as for add, which leaves standard output to the data of
  // show and list.
  std::cerr << "lightbar user: copied " << accounts.size()
            << (accounts.size() == 1 ? " user" : " users") << " from " << from.shown << " to "
            << to.shown << "\n";
}

// Returns a copy, so the user stays usable after the base is closed, and turns a missing name into
// an error that the caller need not check for.
User Existing(const UserBase& base, const std::string& name) {
  auto user = base.find(name);
  if (!user)
    throw board::UserBaseError(board::UserBaseError::Kind::UnknownName,
                               "there is no user '" + name + "'");
  return *user;
}

// Runs the verb that the parse recorded. The names tested here must match those that AddUser
// registers: the chain has no final else, so a new verb needs a branch here as well as its
// subcommand.
int Run(const std::string& verb, const UserOptions& options) {
  try {
    if (verb == "add") {
      if (const std::string why = board::CheckUserName(options.name); !why.empty())
        throw UsageError("'" + options.name + "': " + why);
      User user;
      user.name = options.name;
      // The name and the fields are checked before the base is opened with Create, so a mistyped
      // date does not leave a new, empty base behind.
      options.fields.applyTo(user);
      auto base = OpenBase(options, board::UserBaseAccess::Create);
      // Looked up before the password is read, so nobody types a password twice for a name that
      // cannot be added.
      if (base->find(user.name))
        throw board::UserBaseError(board::UserBaseError::Kind::NameTaken,
                                   "the name '" + user.name +
                                       "' is taken; change its password with user passwd, its "
                                       "fields with user set");
      std::string password = ReadNewPassword(options.passwordStdin);
      // Only the hash goes to the base; the plain text is given up as soon as the hash exists.
      const std::string hash = board::HashPassword(password);
      board::Forget(password);
      base->add(user, hash);
      std::cerr << "lightbar user: added " << user.name << "\n";
    } else if (verb == "set") {
      auto base = OpenBase(options, board::UserBaseAccess::ReadWrite);
      User user = Existing(*base, options.name);
      options.fields.applyTo(user);
      // The fields and the password change together or not at all.
      std::optional<std::string> hash;
      // This verb never asks on the terminal: without the flag no password is read, and update
      // gets an empty hash.
      if (options.passwordStdin) {
        std::string password = ReadNewPassword(true);
        hash = board::HashPassword(password);
        board::Forget(password);
      }
      base->update(user, hash);
    } else if (verb == "passwd") {
      auto base = OpenBase(options, board::UserBaseAccess::ReadWrite);
      const User user = Existing(*base, options.name);
      std::string password = ReadNewPassword(options.passwordStdin);
      // The name is taken from the record found, not from the command line, where its case may
      // differ.
      base->setPasswordHash(user.name, board::HashPassword(password));
      board::Forget(password);
    } else if (verb == "del") {
      // No lookup through Existing here, so an unknown name is for remove to deal with.
      OpenBase(options, board::UserBaseAccess::ReadWrite)->remove(options.name);
    } else if (verb == "show") {
      // The temporary base lives until the end of this statement, long enough for Existing to copy
      // the user out.
      const User user = Existing(*OpenBase(options, board::UserBaseAccess::ReadOnly), options.name);
      if (options.json)
        std::cout << ToJson(user).dump(2) << "\n";
      else
        PrintUser(user);
    } else if (verb == "list") {
      const auto users = OpenBase(options, board::UserBaseAccess::ReadOnly)->list();
      if (options.json) {
        // Made as an array from the start, so a base without users prints [] and not null.
        nlohmann::json list = nlohmann::json::array();
        for (const User& user : users) list.push_back(ToJson(user));
        std::cout << list.dump(2) << "\n";
      } else {
        for (const User& user : users) PrintUser(user);
      }
    } else if (verb == "migrate") {
      Migrate(options);
    }
    return 0;
  } catch (const board::UserBaseError& error) {
    throw Failure(error.what());
  } catch (const std::runtime_error& error) {
    // A CommandError, such as one for wrong usage, goes on unchanged; the bare throw keeps its
    // exact type. Any other runtime error becomes a Failure with the same text.
    if (dynamic_cast<const CommandError*>(&error)) throw;
    throw Failure(error.what());
  }
}

// Declares the subcommands and returns the function that does the work. The parse only fills the
// shared options and the verb; the base is not touched until the returned function is called.
CommandRunner AddUser(CLI::App& program) {
  auto options = std::make_shared<UserOptions>();
  auto verb = std::make_shared<std::string>();
  CLI::App* command = program.add_subcommand("user",
                                             "the board's users: add, set, list, show, "
                                             "passwd, del, migrate");
  // Exactly one verb per call. This is what lets the subcommands share one options object without
  // overwriting each other's values.
  command->require_subcommand(1);
  command->footer(
      "The user base is --users URL, by default sqlite:STATE/users.db; STATE is --state, else "
      "$XDG_STATE_HOME/lightbar, else ~/.local/state/lightbar. Each change is one transaction.");
  // The four flags choose which options a verb accepts, and the parser refuses the rest. The row
  // for list sets only json, so list takes --json, --state and --users but no NAME.
  struct Verb {
    const char* name;
    const char* description;
    bool named, fields, password, json;
  };
  const Verb verbs[] = {
      {"add", "add a user (the password is asked for, or read with --password-stdin)", true, true,
       true, false},
      {"set", "change a user's fields (and with --password-stdin the password)", true, true, true,
       false},
      {"list", "every user, by name", false, false, false, true},
      {"show", "one user", true, false, false, true},
      {"passwd", "set a user's password", true, false, true, false},
      {"del", "delete a user", true, false, false, false},
  };
  for (const Verb& v : verbs) {
    CLI::App* sub = command->add_subcommand(v.name, v.description);
    if (v.named) sub->add_option("NAME", options->name, "the user's name (any case)")->required();
    if (v.fields) options->fields.addTo(*sub);
    if (v.password)
      sub->add_flag("--password-stdin", options->passwordStdin,
                    "read the password as one line of standard input");
    if (v.json) sub->add_flag("--json", options->json, "as JSON");
    sub->add_option("--state", options->state, "the state directory");
    sub->add_option("--users", options->users, kUsersHelp)->option_text("URL");
    // Runs during the parse and only notes which verb was chosen; Run reads it later.
    sub->callback([verb, name = std::string(v.name)] { *verb = name; });
  }
  // Kept out of the table because it names two bases with --from and --to in place of --users.
  CLI::App* migrate = command->add_subcommand(
      "migrate", "copy every user of one base into another, password hashes as they are");
  migrate->add_option("--from", options->from, "the base to copy: sqlite:PATH or a URI")
      ->option_text("URL")
      ->required();
  migrate->add_option("--to", options->to, "the base to copy into (made when missing)")
      ->option_text("URL")
      ->required();
  migrate->callback([verb] { *verb = "migrate"; });
  // The captured pointers keep the options and the verb alive after this function returns. CLI11
  // holds plain references into the options, so the returned function must be kept until the parse
  // is done.
  return [options, verb] { return Run(*verb, *options); };
}

}  // namespace

CommandRunner AddUserCommand(CLI::App& program) {
  return AddUser(program);
}

}  // namespace app
