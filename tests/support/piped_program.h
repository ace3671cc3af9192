// A program run with its standard input on a pipe the test holds open, as a caller who stays on
// the line: the program sees the end of its input only when the test hangs up. Its output is
// read as it comes, so a test waits on what the program shows, never on the clock.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace test {

class PipedProgram {
 public:
  PipedProgram(const std::string& program, const std::vector<std::string>& args);
  ~PipedProgram();  // kills the program if it still runs
  PipedProgram(const PipedProgram&) = delete;
  PipedProgram& operator=(const PipedProgram&) = delete;

  // Bytes typed on the program's standard input.
  void type(const std::string& bytes);
  // Waits until the standard output holds `text` at or after byte `from`; false when the
  // program ended first or the time (which only bounds a failure) ran out.
  bool waitForOutput(const std::string& text, size_t from = 0, int timeoutMs = 20000);
  // What the program wrote on standard output so far.
  const std::string& out() const { return out_; }
  // Closes the program's standard input: the caller hangs up.
  void hangUp();
  // Waits for the program's end with its input still open (it ends by itself); past the time,
  // kills it and says so in `err`. Its exit status and all it wrote.
  ProgramResult finish(int timeoutMs = 30000);

 private:
  // Reads what is there, waiting at most `waitMs`; false once both outputs are at their end.
  bool pump(int waitMs);

  pid_t pid_ = -1;
  int inFd_ = -1, outFd_ = -1, errFd_ = -1;
  std::string out_, err_;
};

}  // namespace test
