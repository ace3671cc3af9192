#include "board/login/hash_gate.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board/users/password.h"

namespace {

// The places are shared with forked processes, and a process that dies in its place (a node
// killed mid-check) gives it back.
TEST(HashGate, PlacesAreSharedAndComeBackFromADeadProcess) {
  board::HashGate gate(1);
  ASSERT_TRUE(gate.enter(1000));
  EXPECT_FALSE(gate.enter(50)) << "a second check at once in a gate of one place";
  gate.leave();

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const char byte = gate.enter(1000) ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    pause();  // holds the place until killed
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  EXPECT_FALSE(gate.enter(50)) << "the other process's place";
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(gate.enter(1000)) << "the dead process's place did not come back";
  gate.leave();
  close(ready[0]);
  close(ready[1]);
}

// Password checks go through the gate in use and leave their place; a check that finds no
// place in time matches nothing, and a hash that finds none is an error.
TEST(HashGate, ChecksTakeAPlaceAndGiveItBack) {
  board::HashGate gate(1, 100);
  board::HashGate::Use(&gate);
  const std::string hash = board::HashPassword("correct horse");
  EXPECT_TRUE(board::PasswordMatches(hash, "correct horse"));
  EXPECT_FALSE(board::PasswordMatches(hash, "wrong"));
  ASSERT_TRUE(gate.enter(1000)) << "a check kept its place";
  EXPECT_FALSE(board::PasswordMatches(hash, "correct horse")) << "a check beside the gate";
  EXPECT_THROW(board::HashPassword("x"), std::runtime_error);
  gate.leave();
  EXPECT_TRUE(board::PasswordMatches(hash, "correct horse"));
  board::HashGate::Use(nullptr);
}

}  // namespace
