// One PC: memory, the text screen and keyboard kept in its BIOS data area, and its services.
#pragma once

#include "pc/bios.h"
#include "pc/dos_services.h"
#include "pc/keyboard.h"
#include "pc/memory.h"

namespace pc {

class Machine {
 public:
  explicit Machine(Environment environment = Environment::Default(), int cols = 80, int rows = 25)
      : screen(memory), keyboard(memory), services(keyboard, std::move(environment)) {
    screen.setMode(cols, rows);
    keyboard.reset();
  }

  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Memory memory;
  TextScreen screen;
  KeyboardBuffer keyboard;
  DosServices services;
};

}  // namespace pc
