/*
 * Proposes an action for an option by comparing whole words of its text with fixed phrases, door
 * names and screen names. The first match wins, in this order: leaving, going back, doors,
 * screens. WordsOf cuts both sides the same way, so case and punctuation do not count.
 */
#include "app/tools/menu/action_proposals.h"

#include <cctype>

#include "board/actions/menu_action.h"

namespace app::tools {

namespace {

using Words = std::vector<std::string>;

// The words of a text, lower case: runs of ASCII letters and digits.
Words WordsOf(const std::string& text) {
  Words words;
  std::string word;
  // The added space ends the last word, which would otherwise not be pushed: "Mail-2" gives "mail"
  // and "2".
  for (const char c : text + " ") {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && std::isalnum(byte)) {
      word += static_cast<char>(std::tolower(byte));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// Whether `phrase` stands in `words` word for word; its last word may differ by a plural 's'.
bool Names(const Words& words, const Words& phrase) {
  // A name without letters or digits has no words and so matches nothing.
  if (phrase.empty() || phrase.size() > words.size()) return false;
  for (size_t at = 0; at + phrase.size() <= words.size(); ++at) {
    bool match = true;
    for (size_t i = 0; i < phrase.size() && match; ++i) {
      const std::string& word = words[at + i];
      const std::string& want = phrase[i];
      // The plural may be on either side, but only at the end: "file areas" matches "file area",
      // "files area" does not.
      match =
          word == want || (i + 1 == phrase.size() && (word + "s" == want || want + "s" == word));
    }
    if (match) return true;
  }
  return false;
}

bool NamesAny(const Words& words, std::initializer_list<const char*> phrases) {
  for (const char* phrase : phrases)
    if (Names(words, WordsOf(phrase))) return true;
  return false;
}

bool Valid(const std::string& action) {
  return board::ParseAction(action).action.has_value();
}

}  // namespace

ProposedAction ProposeAction(const std::string& text, const std::string& menu, bool firstMenu,
                             const std::vector<NamedScreen>& screens,
                             const std::set<std::string>& doors) {
  const Words words = WordsOf(text);
  if (NamesAny(words, {"goodbye", "good bye", "log off", "logoff", "hang up"}))
    return {"goodbye", "leaves the board"};
  // In the first menu the empty action is returned with its reason, and doors and screens are not
  // tried.
  if (NamesAny(words, {"quit to main", "back", "return"}))
    return firstMenu ? ProposedAction{"", "the first menu has nothing to go back to"}
                     : ProposedAction{"back", "goes back"};
  for (const std::string& door : doors)
    if (Names(words, WordsOf(door))) return {"door " + door, "names the door " + door};
  for (const NamedScreen& screen : screens) {
    // An option is not led back to the menu it stands in.
    if (screen.name == menu) continue;
    std::string why;
    if (Names(words, WordsOf(screen.name)))
      why = "names the screen " + screen.name + ".ANS";
    else if (!WordsOf(screen.title).empty() && Names(words, WordsOf(screen.title)))
      why = "names the title \"" + screen.title + "\" of " + screen.name + ".ANS";
    else
      continue;
    const std::string action = screen.menu ? "menu " + screen.name : "show " + screen.name + ".ANS";
    // An action that does not parse is dropped and the search goes on with the next screen.
    if (Valid(action)) return {action, why};
  }
  return {};
}

}  // namespace app::tools
