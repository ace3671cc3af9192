// Loading a module file through its header, and calling it on a board.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "module/contract/module_header.h"
#include "module/contract/slots.h"

namespace board {

class Board;

struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class LoadedModule {
 public:
  // Loads the file and checks its mark and interface version; throws LoadError.
  static std::unique_ptr<LoadedModule> Open(const std::string& path);
  // A module linked into this program (tests): the same header, no file.
  static std::unique_ptr<LoadedModule> InProcess(lightbar::ModuleHeader& header, std::string path);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  lightbar::ModuleHeader& header() { return *header_; }
  const std::string& path() const { return path_; }
  const std::map<lightbar::KeyHookFn, std::string>& hookNames() const { return hookNames_; }

 private:
  LoadedModule() = default;
  static void Check(const lightbar::ModuleHeader& header, const std::string& path);

  void* handle_ = nullptr;
  lightbar::ModuleHeader* header_ = nullptr;
  std::string path_;
  std::map<lightbar::KeyHookFn, std::string> hookNames_;
};

struct CallOutcome {
  bool returned = false;  // false: the caller was gone before the module returned
  std::string ended;      // "returned", or why the call ended without it
};

// Fills the module's host table from the board and calls its entry with the module's path and
// the arguments.
CallOutcome CallModule(Board& board, LoadedModule& module, const std::vector<std::string>& args);

}  // namespace board
