/*
 * Brings a folder of node scripts in the build tree level with its source and installs its npm
 * packages only when that is needed. The comparison, the copies and the install all run under one
 * exclusive file lock in the target folder, so processes that share the folder take turns. A later
 * process then finds the work done and skips npm.
 */
#include "support/npm_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/run_program.h"

namespace test {

namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Held while the folder is prepared; the system lets go of it with the process, whatever ends it.
class FolderLock {
 public:
  // flock waits here until the holder lets go. The lock belongs to the open file, so O_CLOEXEC
  // keeps npm and its children from holding it on.
  explicit FolderLock(const fs::path& path)
      : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::string PrepareNpmDirectory(const std::string& npm, const std::string& source,
                                const std::string& target, const std::vector<std::string>& files,
                                const std::string& package, std::string& why) {
  const fs::path from = SourcePath("tests/" + source);
  const fs::path to = BuildPath(target);
  fs::create_directories(to);
  const FolderLock lock(to / ".prepare.lock");
  // Compared before the copies below, which make the two files equal. A missing target file reads
  // as empty text, so a first run counts as changed.
  const bool lockChanged =
      FileText(from / "package-lock.json") != FileText(to / "package-lock.json");
  for (const std::string& name : files)
    fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
  fs::copy_file(from / "package.json", to / "package.json", fs::copy_options::overwrite_existing);
  fs::copy_file(from / "package-lock.json", to / "package-lock.json",
                fs::copy_options::overwrite_existing);
  // The package check catches a node_modules that was removed while the lock files stayed equal.
  if (lockChanged || !fs::exists(to / "node_modules" / package / "package.json")) {
    const auto installed = RunProgram(
        npm, {"ci", "--prefix", to.string(), "--no-audit", "--no-fund", "--loglevel=error"});
    if (installed.status != 0) {
      why = "npm ci failed: " + installed.err;
      return {};
    }
  }
  return to.string();
}

}  // namespace test
