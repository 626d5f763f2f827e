// The end asked for from outside, on Windows: the session's end arrives at
// the main window as WM_QUERYENDSESSION and WM_ENDSESSION (form.cpp), which
// run the handler. A program without a console gets no signals.
#include "platform/session_end.h"

#include <utility>

#include "platform/application.h"

namespace tessaline {

namespace {
std::function<void(EndRequest)>& Handler() {
  static std::function<void(EndRequest)> handler;
  return handler;
}
}  // namespace

void SetEndRequestHandler(std::function<void(EndRequest)> handler) { Handler() = std::move(handler); }

void RunEndRequestHandler(EndRequest request) {
  const std::function<void(EndRequest)> handler = Handler();
  if (handler) RunHandler([&handler, request] { handler(request); });
}

}  // namespace tessaline
