/*
 * Checks board::AnswerChannelRequest, which takes a channel's state and a request and gives back
 * an answer and the next state. A table pairs three states with the three requests that can be
 * granted, and the loops after it put six other requests through the same states. Both halves
 * compare the next state as well as the answer, so a refusal that still changed the channel would
 * fail.
 */
#include "board/ssh/ssh_requests.h"

#include <gtest/gtest.h>

namespace {

using board::SshAnswer;
using board::SshChannelState;
using board::SshRequest;

// Every request in every state of the channel: a pty, then a shell; nothing else is granted.
TEST(SshRequests, FullTable) {
  // The fourth combination, a shell without a pty, has no rows: Shell on a fresh channel is
  // refused and leaves it fresh.
  const SshChannelState fresh = {false, false};
  const SshChannelState pty = {true, false};
  const SshChannelState shell = {true, true};
  struct Case {
    SshChannelState state;
    SshRequest request;
    SshAnswer answer;
    SshChannelState next;
  };
  const Case cases[] = {
      {fresh, SshRequest::Pty, SshAnswer::Accept, pty},
      {fresh, SshRequest::WindowChange, SshAnswer::Refuse, fresh},
      {fresh, SshRequest::Shell, SshAnswer::Refuse, fresh},
      {pty, SshRequest::Pty, SshAnswer::Refuse, pty},
      {pty, SshRequest::WindowChange, SshAnswer::Accept, pty},
      {pty, SshRequest::Shell, SshAnswer::Accept, shell},
      {shell, SshRequest::Pty, SshAnswer::Refuse, shell},
      {shell, SshRequest::WindowChange, SshAnswer::Accept, shell},
      {shell, SshRequest::Shell, SshAnswer::Refuse, shell},
  };
  for (const Case& c : cases) {
    SshChannelState next;
    EXPECT_EQ(board::AnswerChannelRequest(c.state, c.request, next), c.answer)
        << "case " << board::SshRequestName(c.request) << " pty=" << c.state.pty
        << " shell=" << c.state.shell;
    EXPECT_EQ(next.pty, c.next.pty) << "case " << board::SshRequestName(c.request);
    EXPECT_EQ(next.shell, c.next.shell) << "case " << board::SshRequestName(c.request);
  }
  // The requests that never run anything of the caller's, in any state.
  for (const SshChannelState state : {fresh, pty, shell})
    for (const SshRequest request : {SshRequest::Exec, SshRequest::Subsystem, SshRequest::Env,
                                     SshRequest::X11, SshRequest::Agent, SshRequest::Other}) {
      SshChannelState next;
      EXPECT_EQ(board::AnswerChannelRequest(state, request, next), SshAnswer::Refuse)
          << "case " << board::SshRequestName(request);
      // A refusal must hand back the state that went in, so a granted pty or shell survives it.
      EXPECT_EQ(next.pty, state.pty);
      EXPECT_EQ(next.shell, state.shell);
    }
}

}  // namespace
