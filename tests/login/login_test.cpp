// The login's state machine: every input the caller can give at each prompt, with time as an
// argument.
#include "board/login/login.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using board::Login;
using State = Login::State;

// Feeds `typed` at time `nowMs` and returns what the login sends back.
std::string Type(Login& login, std::string_view typed, int64_t nowMs = 0) {
  // All bytes arrive at the same `nowMs`, and the replies are joined in order. The cast keeps a
  // byte such as 0xE9 from turning negative on the way.
  std::string out;
  for (const char c : typed) out += login.key(static_cast<uint8_t>(c), nowMs);
  return out;
}

TEST(Login, TypedLinesTakeTheLoginThroughItsStates) {
  // `sent` is everything sent back after the first prompt, which start() has already returned. A
  // comparison of the whole text also proves what is not echoed.
  struct Case {
    const char* name;
    std::string typed;
    State state;
    std::string loginName;
    std::string password;
    std::string sent;
  };
  // Both are longer than their fields: 60 characters against a name's 35, and 300 against a
  // password's 128.
  const std::string longName(60, 'n');
  const std::string longPassword(300, 'p');
  // An LF or NUL right after a CR belongs to that Enter; otherwise "Alice\r\n" would also enter an
  // empty password. In the editing case Alx loses its x, grows to Alice, loses two letters and
  // becomes Alice again, each deletion sending "\b \b". Some literals are split because a hex
  // escape would swallow a following c or e, and the NUL case gives its length because a plain
  // literal would end at the NUL.
  const Case cases[] = {
      {"name then password", "Alice\rsecret\r", State::Checking, "Alice", "secret",
       "Alice\r\nPassword: \r\n"},
      {"CR LF is one Enter", "Alice\r\nsecret\r\n", State::Checking, "Alice", "secret",
       "Alice\r\nPassword: \r\n"},
      {"CR NUL is one Enter", std::string("Bob\r\0pw\r", 8), State::Checking, "Bob", "pw",
       "Bob\r\nPassword: \r\n"},
      {"a lone LF is Enter", "Bob\npw\n", State::Checking, "Bob", "pw", "Bob\r\nPassword: \r\n"},
      {"empty lines ask again", "\r\r", State::Name, "", "", "\r\nName: \r\nName: "},
      {"an empty password is checked", "Al\r\r", State::Checking, "Al", "", "Al\r\nPassword: \r\n"},
      {"backspace and delete edit",
       "Alx\bice\x7f\x7f"
       "ce\r",
       State::Password, "Alice", "", "Alx\b \bice\b \b\b \bce\r\nPassword: "},
      {"the password is never echoed", "A\rhunter2", State::Password, "A", "hunter2",
       "A\r\nPassword: "},
      {"controls are dropped", "A\x01\x07l\r", State::Password, "Al", "", "Al\r\nPassword: "},
      {"a cursor key typed is not text", "A\x1b[Bl\x1bOAi\r", State::Password, "Ali", "",
       "Ali\r\nPassword: "},
      {"a real terminal's keys are no text, whole", "A\x1b[1;5Bl\x1b[21~i\x1b[<0;3;4Mc\r",
       State::Password, "Alic", "", "Alic\r\nPassword: "},
      {"an Alt key is no text",
       "Al\x1b"
       "ci\r",
       State::Password, "Ali", "", "Ali\r\nPassword: "},
      {"Alt and a cursor key is no text", "A\x1b\x1b[Cl\r", State::Password, "Al", "",
       "Al\r\nPassword: "},
      {"the Delete key deletes", "Alx\x1b[3~i\r", State::Password, "Ali", "",
       "Alx\b \bi\r\nPassword: "},
      {"bytes above ASCII are dropped", "A\xc3\xa9l\r", State::Password, "Al", "",
       "Al\r\nPassword: "},
      {"an overlong name is cut at its cap", longName + "\r", State::Password,
       longName.substr(0, 35), "", longName.substr(0, 35) + "\r\nPassword: "},
      {"an overlong password is cut at its cap", "A\r" + longPassword + "\r", State::Checking, "A",
       longPassword.substr(0, 128), "A\r\nPassword: \r\n"},
  };
  for (const Case& c : cases) {
    Login login;
    EXPECT_EQ(login.start(), "Name: ") << c.name;
    EXPECT_EQ(Type(login, c.typed), c.sent) << "case " << c.name;
    EXPECT_EQ(login.state(), c.state) << "case " << c.name;
    EXPECT_EQ(login.name(), c.loginName) << "case " << c.name;
    EXPECT_EQ(login.password(), c.password) << "case " << c.name;
  }
}

TEST(Login, AFailureTakesASecondFromTheEnterAndThreeEndTheCall) {
  Login login;
  login.start();
  int64_t now = 1000;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // The Enter after the password is given at `now`, and that is where the second starts.
    Type(login, "Alice\rwrong\r", now);
    ASSERT_EQ(login.state(), State::Checking);
    login.checked(false, now + 100);  // the check itself took a tenth of a second
    EXPECT_EQ(login.state(), State::Failed);
    EXPECT_EQ(login.password(), "") << "the password is forgotten after the check";
    // Counted from the Enter and not from the answer: in the first round Enter comes at 1000, the
    // answer at 1100 and the wake at 2000, so the delay does not show how long the check took.
    EXPECT_EQ(login.wakeAtMs(), now + 1000);
    // Typing during the wait changes nothing, and the wait is not over early.
    EXPECT_EQ(Type(login, "x\r", now + 500), "");
    EXPECT_EQ(login.tick(now + 999), "");
    // The reply comes from tick(), not from checked(), so whoever runs the login has to call it at
    // wakeAtMs() or the caller sees nothing.
    const std::string said = login.tick(now + 1000);
    EXPECT_TRUE(said.starts_with("Wrong name or password.\r\n")) << said;
    if (attempt < 3) {
      EXPECT_TRUE(said.ends_with("Name: ")) << said;
      EXPECT_EQ(login.state(), State::Name);
      EXPECT_EQ(login.name(), "");
    } else {
      EXPECT_NE(said.find("Too many failures"), std::string::npos) << said;
      EXPECT_EQ(login.state(), State::Refused);
    }
    // Moves past the end of this round's wait, so the next name is typed at a prompt that is
    // already open.
    now += 2000;
  }
  EXPECT_EQ(login.failures(), 3);
  EXPECT_EQ(Type(login, "Alice\rright\r", now), "") << "a refused login takes nothing more";
}

// A lone Esc ends with the lull and is dropped; what follows it is typed. Within the lull, the
// byte after it is taken with it (as the module reads Esc and a letter).
TEST(Login, ALoneEscEndsWithTheLull) {
  struct Case {
    const char* name;
    bool lull;
    std::string loginName;
  } cases[] = {
      {"the lull between", true, "Ab"},
      {"no lull between", false, "A"},
  };
  for (const Case& c : cases) {
    Login login;
    login.start();
    Type(login, "A\x1b");
    // The Esc is still undecided here in both cases; this is how the login asks to be told of a
    // lull.
    EXPECT_TRUE(login.waitsForLull()) << "case " << c.name;
    if (c.lull) {
      EXPECT_EQ(login.lull(60), "") << "case " << c.name;
    }
    EXPECT_EQ(Type(login, "b\r"), c.lull ? "b\r\nPassword: " : "\r\nPassword: ")
        << "case " << c.name;
    EXPECT_EQ(login.name(), c.loginName) << "case " << c.name;
  }
}

TEST(Login, AMatchLogsIn) {
  Login login;
  login.start();
  Type(login, "Alice\rright\r");
  login.checked(true, 50);
  EXPECT_EQ(login.state(), State::LoggedIn);
  EXPECT_EQ(login.name(), "Alice");
  // The name is kept to say who logged in, but the password is cleared after a success just as
  // after a failure.
  EXPECT_EQ(login.password(), "");
}

// Only bytes that move the login on are the caller's activity: a slow caller that sends bytes
// the login drops keeps no node by them.
TEST(Login, OnlyBytesThatMoveTheLoginOnAreActivity) {
  const std::string longName(60, 'n');
  // moved() speaks of the latest byte only. The A typed before a control therefore does not count,
  // and for the cursor key the answer is read after its final B. The long name has already filled
  // its 35 places when x arrives, and "Al\rpw\r" leaves the login in Checking, where keys are
  // ignored.
  struct Case {
    const char* name;
    std::string before;  // typed first
    std::string byte;    // then this, one key
    bool moved;
  } cases[] = {
      {"a letter of the name", "", "A", true},
      {"a backspace that deletes", "Al", "\b", true},
      {"Enter after a name", "Al", "\r", true},
      {"a password's character", "Al\r", "x", true},
      {"NUL", "", std::string(1, '\0'), false},
      {"a backspace on an empty field", "", "\b", false},
      {"DEL on an empty password", "Al\r", "\x7f", false},
      {"a control", "A", "\x07", false},
      {"a byte above ASCII", "A", "\xe9", false},
      {"a character past the name's cap", longName, "x", false},
      {"Enter on an empty name", "", "\r", false},
      {"a cursor key", "A", "\x1b[B", false},
      {"a key typed while the password is checked", "Al\rpw\r", "x", false},
  };
  for (const Case& c : cases) {
    Login login;
    login.start();
    Type(login, c.before);
    Type(login, c.byte);
    EXPECT_EQ(login.moved(), c.moved) << "case " << c.name;
  }
}

TEST(Login, TheDeadlineEndsALoginThatTakesTooLong) {
  struct Case {
    const char* name;
    std::string typed;
    bool failFirst;  // a failure's wait is under way at the deadline
  } cases[] = {
      {"at the name prompt", "Ali", false},
      {"at the password prompt", "Alice\rsec", false},
      {"in a failure's wait", "Alice\rwrong\r", true},
  };
  for (const Case& c : cases) {
    // The deadline is a span counted from start(): 5000 + 60000 gives 65000. Typing at 10000 does
    // not push it back.
    Login login({.deadlineMs = 60000});
    login.start(5000);
    EXPECT_EQ(login.deadlineAtMs(), 65000) << "case " << c.name;
    Type(login, c.typed, 10000);
    // No tick follows, so the login is still in Failed when the deadline comes and has to be ended
    // from there.
    if (c.failFirst) login.checked(false, 64900);
    // One millisecond early nothing happens; at exactly 65000 the login ends.
    EXPECT_EQ(login.expire(64999), "") << "case " << c.name;
    EXPECT_EQ(login.expire(65000), "\r\nLogin time is up, goodbye.\r\n") << "case " << c.name;
    EXPECT_EQ(login.state(), State::TimedOut) << "case " << c.name;
    EXPECT_EQ(login.password(), "") << "case " << c.name;
    EXPECT_EQ(Type(login, "x\r", 65001), "") << "case " << c.name;
  }
  // Logged in, it is over; without a deadline it never comes.
  Login in({.deadlineMs = 1000});
  in.start(0);
  Type(in, "A\rp\r", 10);
  in.checked(true, 20);
  // This deadline fell at 1000, long before 5000, but the match at 20 has already taken the login
  // out of its reach.
  EXPECT_EQ(in.expire(5000), "");
  EXPECT_EQ(in.state(), State::LoggedIn);
  // Zero turns the deadline off, which shows as -1; even a time of 2 to the 40th milliseconds does
  // not end the login. The shift needs the 64-bit type, as an int could not hold it.
  Login never({.deadlineMs = 0});
  never.start(0);
  EXPECT_EQ(never.deadlineAtMs(), -1);
  EXPECT_EQ(never.expire(int64_t{1} << 40), "");
  EXPECT_EQ(never.state(), State::Name);
}

}  // namespace
