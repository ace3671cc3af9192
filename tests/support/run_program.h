// Runs build/lightbar (or another program) and collects what it printed and its exit status.
#pragma once

#include <string>
#include <vector>

namespace test {

struct ProgramResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// In a forked child: becomes `program` with `args`, or ends with status 127.
[[noreturn]] void ExecProgram(const std::string& program, const std::vector<std::string>& args);

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = "");
// build/lightbar with these arguments.
ProgramResult RunLightbar(const std::vector<std::string>& args);
std::string BuildPath(const std::string& name);
std::string SourcePath(const std::string& name);

// A fresh directory under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace test
