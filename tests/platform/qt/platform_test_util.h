// Small helpers of the platform tests.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>

#include <functional>
#include <string>

namespace tessaline::testing {

// Runs the event loop until `done` holds or `timeoutMs` passed; answers `done()`.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The program's Chinese texts, in GBK bytes (the tests pin the code page to 936).
inline const std::string kGbkChinese = "\xD6\xD0\xCE\xC4";  // 中文
inline QString Utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace tessaline::testing
