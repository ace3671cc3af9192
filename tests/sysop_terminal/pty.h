// A pseudo terminal for tests of the terminal session: the test plays the user's terminal on
// the master side, the code under test opens the slave as its terminal.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace test {

class Pty {
 public:
  Pty(int cols = 80, int rows = 25);
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& slavePath() const { return slavePath_; }
  // Bytes typed on the terminal.
  void type(const std::string& bytes);
  // What the terminal received since the last call: all that was written on it before.
  std::string takeOutput();
  // Hangs the terminal up: the slave side sees the end of its input.
  void hangUp();

 private:
  void readLoop();

  int master_ = -1;
  std::string slavePath_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string output_;
  int marks_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread reader_;
};

}  // namespace test
