/*
 * Answers interrupts from the chosen environment by changing the caller's registers in place.
 * Probes only report settings, while calls that give the time slice away pass through release,
 * which counts them and tells the handler. An interrupt or function not handled here leaves the
 * registers as they were.
 */
#include "pc/dos_services.h"

namespace pc {

Environment Environment::Default() {
  Environment env;
  Named("windows", env);
  return env;
}

// Fills a local setting first, so an unknown name returns false and leaves `out` unchanged.
bool Environment::Named(std::string_view name, Environment& out) {
  Environment env;
  if (name == "dos") {
    env.dosMajor = 6;
    env.dosMinor = 22;
  } else if (name == "windows") {
    env.dosMajor = 7;
    env.dosMinor = 10;
    env.windowsCheck = 0x04;  // enhanced mode 4.x
  } else if (name == "os2") {
    // os2Present tests for a major version of 20 or more, so this number also turns on the OS/2
    // release calls.
    env.dosMajor = 20;
    env.dosMinor = 0;
  } else if (name == "os2-vdm") {
    env.dosMajor = 20;
    env.dosMinor = 30;
  } else if (name == "desqview") {
    env.dosMajor = 6;
    env.dosMinor = 22;
    env.desqview = true;
  } else {
    return false;
  }
  env.name = std::string(name);
  out = env;
  return true;
}

bool DosServices::windowsPresent() const {
  const uint8_t al = environment_.windowsCheck;
  return al != 0x00 && al != 0x80 && al != 0x01 && al != 0xFF;
}

void DosServices::release(ReleaseCall call) {
  // Counted even when no handler is set.
  ++releases_;
  if (release_) release_(call);
}

void DosServices::interrupt(uint8_t number, Registers& regs) {
  switch (number) {
    case 0x16:
      if (regs.ah() == 0x05) {
        // CH holds the scan code and CL the character; AL returns 0 when stored, 1 when the ring
        // is full.
        const bool stored = keyboard_.store(
            {static_cast<uint8_t>(regs.cx >> 8), static_cast<uint8_t>(regs.cx & 0xFF)});
        regs.setAl(stored ? 0 : 1);
      }
      break;
    case 0x21:
      if (regs.ah() == 0x30) {
        regs.setAl(environment_.dosMajor);
        regs.setAh(environment_.dosMinor);
      } else if (regs.ax == 0x2B01) {
        // Set date with an impossible date: plain DOS refuses with FFh; DESQview answers.
        const bool check = regs.cx == 0x4445 && regs.dx == 0x5351;
        regs.setAl(check && environment_.desqview ? 0x00 : 0xFF);
      }
      break;
    case 0x2F:
      if (regs.ax == 0x1600) {
        regs.setAl(environment_.windowsCheck);
      } else if (regs.ax == 0x1680) {
        // Release the time slice: answered by Windows and by OS/2's DOS boxes.
        if (windowsPresent() || os2Present()) {
          // Without this answer AL keeps the 80h of the call itself, which tells the caller that
          // nobody released the slice.
          regs.setAl(0x00);
          release(ReleaseCall::Multiplex1680);
        }
      }
      break;
    case 0x15:
      if (!environment_.desqview) break;
      // 101Ah and 1025h switch to DESQview's stack and back: nothing to model here.
      if (regs.ax == 0x1000) release(ReleaseCall::DesqviewPause);
      break;
    default:
      break;
  }
}

void DosServices::os2Sleep() {
  if (os2Present()) release(ReleaseCall::Os2Sleep);
}

}  // namespace pc
