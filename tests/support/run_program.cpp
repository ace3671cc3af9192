/*
 * Runs a program to its end and returns its status and output, with helpers for the build and
 * source paths and for scratch directories. The three standard streams are temporary files, not
 * pipes, so the program can write much without a reader and the parent can simply wait before it
 * reads.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test {

namespace {
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  // The child wrote through the same open file and left the shared offset at the end.
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

int TempFile() {
  char name[] = "/tmp/lightbar-test-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  // The name goes at once; the file itself lives until its last descriptor closes.
  unlink(name);
  return fd;
}
}  // namespace

// argv only borrows the strings of `program` and `args`. execv does not search PATH, so `program`
// must be a path. _exit ends a failed child without running the test's exit handlers or flushing
// its copied buffers.
void ExecProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input) {
  const int in = TempFile(), out = TempFile(), err = TempFile();
  if (write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("cannot write the program's input");
  // The write moved the offset to the end, where the child would find no input.
  lseek(in, 0, SEEK_SET);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    ExecProgram(program, args);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProgramResult result;
  // A program killed by signal 9 gives 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadAll(out);
  result.err = ReadAll(err);
  close(in);
  close(out);
  close(err);
  return result;
}

std::string BuildPath(const std::string& name) {
  return std::string(LIGHTBAR_BUILD_DIR) + "/" + name;
}
std::string SourcePath(const std::string& name) {
  return std::string(LIGHTBAR_SOURCE_DIR) + "/" + name;
}

ProgramResult RunLightbar(const std::vector<std::string>& args) {
  return RunProgram(BuildPath("lightbar"), args);
}

TempDir::TempDir() {
  char name[] = "/tmp/lightbar-dir-XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
  path_ = name;
}

TempDir::~TempDir() {
  // Owner rights are added first, in case a test took them from the directory. The error is
  // collected and ignored, as a destructor must not throw.
  std::error_code error;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(file(name), std::ios::binary) << bytes;
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace test
