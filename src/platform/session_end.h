// The program's end asked for from outside the window: a termination signal
// (SIGTERM, SIGHUP: a kill, the terminal going away, the system stopping) on
// POSIX, and the end of the desktop session (logout, shutdown: Qt's session
// management, Windows' WM_QUERYENDSESSION and WM_ENDSESSION).
//
// The handler runs on the window thread from the message loop, never inside
// a signal handler (which only notes the signal), so it may do what any
// event handler does; it is to keep what must outlive the program, quickly,
// without asking anything. After a signal, once the handler returns, the
// process ends as the signal would have ended it; at the session's end the
// session goes on and ends the program itself.
#pragma once

#include <functional>

namespace tessaline {

enum class EndRequest { kSignal, kSessionEnd };

// Sets the handler (null: none). Watching for the signals starts with the
// first handler set.
void SetEndRequestHandler(std::function<void(EndRequest)> handler);

// Runs the handler as a request from outside would (tests), without ending
// the process.
void RunEndRequestHandler(EndRequest request);

}  // namespace tessaline
