/*
 * Makes a LoadedModule from a shared library or from a header linked into the program, and runs
 * its entry on a board. Both ways go through Check, so CallModule uses the entry and the host
 * table without testing them. Only Open has a handle to close and hook names to look up.
 * CallModule fills the host table before the entry runs and turns a HangUp thrown through it into
 * an outcome.
 */
#include "board/host/module_loader.h"

#include <dlfcn.h>

#include <cstring>

#include "board/board.h"
#include "board/host/host_slots.h"

namespace board {

void LoadedModule::Check(const lightbar::ModuleHeader& header, const std::string& path) {
  if (std::memcmp(header.mark, lightbar::kModuleMark, 2) != 0)
    throw LoadError(path + ": not a module (no PB mark in its header)");
  if (header.version != lightbar::kInterfaceVersion || header.value2 != lightbar::kHeaderValue)
    throw LoadError(path + ": module for host interface " + std::to_string(header.version) +
                    ", this host speaks " + std::to_string(lightbar::kInterfaceVersion));
  if (!header.entry || !header.hostTable) throw LoadError(path + ": module header has no entry");
}

std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path) {
  // RTLD_NOW makes an unresolved function fail the load here, not a later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw LoadError("cannot load module " + path + ": " + (why ? why : "unknown error"));
  }
  auto* header = static_cast<lightbar::ModuleHeader*>(dlsym(handle, lightbar::kHeaderSymbol));
  if (!header) {
    dlclose(handle);
    throw LoadError(path + ": not a module (no module header)");
  }
  try {
    Check(*header, path);
  } catch (...) {
    // No LoadedModule owns the handle yet, so no destructor would close it.
    dlclose(handle);
    throw;
  }
  std::unique_ptr<LoadedModule> module(new LoadedModule);
  module->handle_ = handle;
  module->header_ = header;
  module->path_ = path;
  for (const char* name : {"CommandKeyHook", "NavigationKeyHook", "EditKeyHook"}) {
    if (void* fn = dlsym(handle, name)) {
      std::string label(name);
      // CommandKeyHook becomes Command, then command.
      label = label.substr(0, label.find("KeyHook"));
      label[0] = static_cast<char>(label[0] - 'A' + 'a');
      module->hookNames_[reinterpret_cast<lightbar::KeyHookFn>(fn)] = label;
    }
  }
  return module;
}

std::unique_ptr<LoadedModule> LoadedModule::InProcess(lightbar::ModuleHeader& header,
                                                      std::string path) {
  Check(header, path);
  std::unique_ptr<LoadedModule> module(new LoadedModule);
  module->header_ = &header;
  module->path_ = std::move(path);
  return module;
}

LoadedModule::~LoadedModule() {
  // The header and the hook addresses lie in the library: none may be used after this.
  if (handle_) dlclose(handle_);
}

CallOutcome CallModule(Board& board, LoadedModule& module, const std::vector<std::string>& args) {
  FillHostTable(board, *module.header().hostTable);
  if (board.hookNamesEmpty()) board.setHookNames(module.hookNames());
  std::vector<std::string> texts;
  texts.push_back(module.path());
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<const char*> argv;
  // The pointers lead into texts, which must not change from here on. Two arguments give a count
  // of 3 and four pointers, the last null.
  for (const auto& text : texts) argv.push_back(text.c_str());
  argv.push_back(nullptr);
  try {
    module.header().entry(static_cast<int16_t>(texts.size()), argv.data());
  } catch (const HangUp& hangUp) {
    // The module will not run again to remove its hooks: the host drops them itself, so that
    // no key ever reaches code that is no longer running.
    board.hooks().clear();
    return {false, hangUp.reason};
  }
  // Sends what the console still holds back; after a hang-up this is skipped.
  board.console().flush();
  return {true, "returned"};
}

}  // namespace board
