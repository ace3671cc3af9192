// Writing a file whole: a reader, or the system after a crash, finds the old file or the new one
// under the name, never part of one.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace board {

// A whole file that was not written; the file under the name is as it was, and no temporary
// file stays.
struct WholeFileError : std::runtime_error {
  enum class Stage {
    Create,  // the temporary file could not be made (`path` names it)
    Write,   // it could not be written whole or synced (`path` names it)
    Rename,  // it could not be given the file's name (`path` names the file)
  };
  WholeFileError(Stage stage, int error, const std::filesystem::path& path);

  Stage stage = Stage::Create;
  int error = 0;  // the errno of the failure
  std::filesystem::path path;
};

// Writes `bytes` as the whole of the file at `path`: into a new temporary file in the same
// directory (created with `mode`, less the umask; never a file or link already there), synced
// to the disk, renamed over `path`, and the directory synced so that the rename lasts too.
// Throws WholeFileError ("cannot write PATH: REASON").
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

}  // namespace board
