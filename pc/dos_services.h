// The BIOS, DOS, multiplex and DESQview services that a module calls by interrupt, answered from
// a small environment setting so that every multitasker probe can be tried.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pc/keyboard.h"

namespace pc {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;

  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  void setAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void setAh(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
};

// What the machine answers to the probes, and what giving the time slice away does.
struct Environment {
  uint8_t dosMajor = 7;         // interrupt 21h AH = 30h: AL
  uint8_t dosMinor = 10;        //                         AH
  uint8_t windowsCheck = 0x00;  // interrupt 2Fh AX = 1600h: AL (0: no enhanced-mode Windows)
  bool desqview = false;        // interrupt 21h AX = 2B01h CX = 'DE' DX = 'SQ': AL 0, else FF
  std::string name = "dos";

  // The named settings: "dos", "windows" (the default of a Linux run), "os2", "os2-vdm",
  // "desqview".
  static bool Named(std::string_view name, Environment& out);
  static Environment Default();
};

// The services a release call reaches, so that tests can count them.
enum class ReleaseCall { Multiplex1680, DesqviewPause, Os2Sleep };

class DosServices {
 public:
  DosServices(KeyboardBuffer& keyboard, Environment environment)
      : keyboard_(keyboard), environment_(std::move(environment)) {}

  void interrupt(uint8_t number, Registers& regs);
  // The OS/2 virtual DOS machine's sleep: STI, HLT, then the signature bytes 35h CAh.
  void os2Sleep();

  const Environment& environment() const { return environment_; }
  void setEnvironment(Environment environment) { environment_ = std::move(environment); }

  // Called whenever a release call really gives the processor away.
  void onRelease(std::function<void(ReleaseCall)> handler) { release_ = std::move(handler); }
  int releaseCount() const { return releases_; }

 private:
  void release(ReleaseCall call);
  bool windowsPresent() const;
  bool os2Present() const { return environment_.dosMajor >= 20; }

  KeyboardBuffer& keyboard_;
  Environment environment_;
  std::function<void(ReleaseCall)> release_;
  int releases_ = 0;
};

}  // namespace pc
