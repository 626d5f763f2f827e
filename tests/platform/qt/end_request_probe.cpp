// A program of the end-request test (end_request_test.cpp): the application
// object with a handler for the end from outside that writes which request
// came (and that it ran on the window thread) to the file named by its
// argument; it says "ready" once it waits in the message loop.
#include <QByteArray>
#include <QTimer>
#include <QtGlobal>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/application.h"
#include "platform/session_end.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  const std::string out = argv[1];
  tessaline::TApplication application(argc, argv);
  const std::thread::id windowThread = std::this_thread::get_id();
  tessaline::SetEndRequestHandler([out, windowThread](tessaline::EndRequest request) {
    std::ofstream file(out, std::ios::app);
    file << (request == tessaline::EndRequest::kSignal ? "signal" : "session")
         << (std::this_thread::get_id() == windowThread ? " on the window thread" : " elsewhere") << "\n";
  });
  QTimer::singleShot(0, [] {
    std::printf("ready\n");
    std::fflush(stdout);
  });
  application.Run();
  return 0;
}
