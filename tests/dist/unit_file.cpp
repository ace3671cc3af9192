/*
 * Parses the text of a unit and of an environment file, and expands a command line into the words
 * to run. ReadUnit keeps the [Service] entries in file order, duplicates included, for all() and
 * last() to look up. The map from ReadEnvironmentFile can serve as `env` for ExpandCommand, where
 * a name it lacks expands to nothing. Lines without the expected form are passed over without an
 * error.
 */
#include "dist/unit_file.h"

#include <sstream>

namespace test {

namespace {

std::string Trimmed(const std::string& text) {
  const size_t from = text.find_first_not_of(" \t");
  if (from == std::string::npos) return {};
  return text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string Value(const std::map<std::string, std::string>& env, const std::string& name) {
  const auto it = env.find(name);
  return it == env.end() ? std::string() : it->second;
}

// "${NAME}" and "$$" inside one word.
std::string Substituted(const std::string& word, const std::map<std::string, std::string>& env) {
  // One pass from left to right; inserted values are not scanned again. With A=x, "$$${A}" gives
  // "$x". A "${" without a closing brace stays as it is.
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word.compare(i, 2, "$$") == 0) {
      out += '$';
      ++i;
    } else if (word.compare(i, 2, "${") == 0 && word.find('}', i) != std::string::npos) {
      const size_t end = word.find('}', i);
      out += Value(env, word.substr(i + 2, end - i - 2));
      i = end;
    } else {
      out += word[i];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> UnitFile::all(const std::string& key) const {
  std::vector<std::string> values;
  for (const auto& [name, value] : service)
    if (name == key) values.push_back(value);
  return values;
}

std::string UnitFile::last(const std::string& key) const {
  const auto values = all(key);
  // An absent key and an empty value look the same here.
  return values.empty() ? std::string() : values.back();
}

UnitFile ReadUnit(const std::string& text) {
  UnitFile unit;
  std::istringstream in(text);
  std::string section, line, pending;
  while (std::getline(in, line)) {
    // Joined before the test for a backslash, so that a value can go on over several lines.
    if (!pending.empty()) {
      line = pending + " " + Trimmed(line);
      pending.clear();
    }
    if (!line.empty() && line.back() == '\\') {
      pending = line.substr(0, line.size() - 1);
      continue;
    }
    const std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') continue;
    if (trimmed[0] == '[') {
      section = trimmed;
      continue;
    }
    // The first "=" divides: "Environment=A=1" gives the key "Environment" and the value "A=1".
    const size_t equals = trimmed.find('=');
    if (section != "[Service]" || equals == std::string::npos) continue;
    unit.service.emplace_back(Trimmed(trimmed.substr(0, equals)),
                              Trimmed(trimmed.substr(equals + 1)));
  }
  return unit;
}

std::map<std::string, std::string> ReadEnvironmentFile(const std::string& text) {
  std::map<std::string, std::string> env;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::string trimmed = Trimmed(line);
    const size_t equals = trimmed.find('=');
    if (trimmed.empty() || trimmed[0] == '#' || equals == std::string::npos) continue;
    std::string value = Trimmed(trimmed.substr(equals + 1));
    // The size check keeps a lone quote, both first and last character, from passing as a pair.
    // Blanks inside the quotes survive, since trimming came before.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    env[Trimmed(trimmed.substr(0, equals))] = value;
  }
  return env;
}

std::vector<std::string> ExpandCommand(const std::string& line,
                                       const std::map<std::string, std::string>& env) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    bool quoted = false;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      if (line[i] == '"' || line[i] == '\'') {
        // Quoted text joins the word in progress: a"b c"d gives the one word "ab cd". Without a
        // closing quote the rest of the line is taken.
        const size_t end = line.find(line[i], i + 1);
        word += line.substr(i + 1, end - i - 1);
        quoted = true;
        i = end == std::string::npos ? line.size() : end + 1;
      } else {
        word += line[i++];
      }
    }
    // Only an unquoted word that is wholly $NAME is split, and an empty or unset variable then
    // adds no word. With A holding "x y", $A gives two words and ${A} gives one.
    const bool lone =
        !quoted && word.size() > 1 && word[0] == '$' && word[1] != '$' && word[1] != '{';
    bool name = lone;
    for (size_t k = 1; name && k < word.size(); ++k) name = IsNameCharacter(word[k]);
    if (name) {
      std::istringstream split(Value(env, word.substr(1)));
      for (std::string part; split >> part;) words.push_back(part);
    } else {
      words.push_back(Substituted(word, env));
    }
  }
  return words;
}

}  // namespace test
