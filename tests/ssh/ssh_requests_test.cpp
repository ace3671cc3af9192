#include "board/ssh/ssh_requests.h"

#include <gtest/gtest.h>

namespace {

using board::SshAnswer;
using board::SshChannelState;
using board::SshRequest;

// Every request in every state of the channel: a pty, then a shell; nothing else is granted.
TEST(SshRequests, FullTable) {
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
      {fresh, SshRequest::pty, SshAnswer::accept, pty},
      {fresh, SshRequest::windowChange, SshAnswer::refuse, fresh},
      {fresh, SshRequest::shell, SshAnswer::refuse, fresh},
      {pty, SshRequest::pty, SshAnswer::refuse, pty},
      {pty, SshRequest::windowChange, SshAnswer::accept, pty},
      {pty, SshRequest::shell, SshAnswer::accept, shell},
      {shell, SshRequest::pty, SshAnswer::refuse, shell},
      {shell, SshRequest::windowChange, SshAnswer::accept, shell},
      {shell, SshRequest::shell, SshAnswer::refuse, shell},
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
    for (const SshRequest request : {SshRequest::exec, SshRequest::subsystem, SshRequest::env,
                                     SshRequest::x11, SshRequest::agent, SshRequest::other}) {
      SshChannelState next;
      EXPECT_EQ(board::AnswerChannelRequest(state, request, next), SshAnswer::refuse)
          << "case " << board::SshRequestName(request);
      EXPECT_EQ(next.pty, state.pty);
      EXPECT_EQ(next.shell, state.shell);
    }
}

}  // namespace
