#include "app/door/door_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace app {

namespace {

std::string Utf8(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) pc::AppendUtf8(pc::Cp437Glyph(static_cast<uint8_t>(c)), out);
  return out;
}

std::string Why(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

nlohmann::json ChoiceJson(const DoorChoice& choice) {
  nlohmann::json json;
  json["hotkey"] = choice.hotkey
                       ? nlohmann::json(Utf8(std::string(1, static_cast<char>(*choice.hotkey))))
                       : nlohmann::json(nullptr);
  if (choice.hotkey) json["text"] = Utf8(choice.text);
  json["menu"] = Utf8(choice.menu);
  if (choice.action) json["action"] = Utf8(board::ActionText(*choice.action));
  return json;
}

void WriteChoiceFile(const std::filesystem::path& path, const DoorChoice& choice) {
  const std::string text = ChoiceJson(choice).dump() + "\n";
  const std::filesystem::path partial =
      path.string() + ".part-" + std::to_string(static_cast<long>(getpid()));
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(Why("cannot write the result", partial));
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool written = done == text.size() && fsync(fd) == 0;
  const std::string why = Why("cannot write the result", partial);
  if (close(fd) != 0 || !written) {
    unlink(partial.c_str());
    throw std::runtime_error(why);
  }
  if (rename(partial.c_str(), path.c_str()) != 0) {
    const std::string failed = Why("cannot rename the result to", path);
    unlink(partial.c_str());
    throw std::runtime_error(failed);
  }
}

}  // namespace app
