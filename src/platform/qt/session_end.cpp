// The end asked for from outside, on Qt and POSIX: SIGTERM and SIGHUP are
// noted by a signal handler that writes the signal's number to a pipe of
// its own (all a signal handler may safely do); the pipe wakes the message
// loop (QSocketNotifier), which runs the handler and then ends the process
// as the signal would have. The desktop session's end arrives as
// QGuiApplication's commitDataRequest and saveStateRequest.
#include "platform/session_end.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/application.h"

namespace tessaline {

namespace {

std::function<void(EndRequest)>& Handler() {
  static std::function<void(EndRequest)> handler;
  return handler;
}

int g_signalPipe[2] = {-1, -1};

extern "C" void NoteEndSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (g_signalPipe[1] >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
  }
  errno = saved;
}

// Ends the process as `signal` would have, once its handler has run.
[[noreturn]] void EndAsTheSignalWould(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

// Starts watching, once: the pipe, its notifier in the message loop, the
// signal handlers, the session manager's requests.
void Watch() {
  static bool watching = false;
  if (watching || QCoreApplication::instance() == nullptr) return;
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  watching = true;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    unsigned char number = 0;
    if (::read(g_signalPipe[0], &number, 1) != 1) return;
    RunEndRequestHandler(EndRequest::kSignal);
    EndAsTheSignalWould(number);
  });
  struct sigaction action {};
  action.sa_handler = &NoteEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
#if QT_CONFIG(sessionmanager)
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(app, &QGuiApplication::commitDataRequest, app,
                     [](QSessionManager&) { RunEndRequestHandler(EndRequest::kSessionEnd); });
    QObject::connect(app, &QGuiApplication::saveStateRequest, app,
                     [](QSessionManager&) { RunEndRequestHandler(EndRequest::kSessionEnd); });
  }
#endif
}

}  // namespace

void SetEndRequestHandler(std::function<void(EndRequest)> handler) {
  Handler() = std::move(handler);
  if (Handler()) Watch();
}

void RunEndRequestHandler(EndRequest request) {
  const std::function<void(EndRequest)> handler = Handler();
  if (handler) RunHandler([&handler, request] { handler(request); });
}

}  // namespace tessaline
