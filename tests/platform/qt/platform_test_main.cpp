// The platform tests' entry: one application object on the offscreen
// platform (unless another platform is asked for), GBK as the code page.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "core/codepage.h"
#include "platform/application.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  ::testing::InitGoogleTest(&argc, argv);
  tessaline::SetSystemCodePage(tessaline::kCodePageGbk);
  tessaline::TApplication application(argc, argv);
  application.Initialize();
  return RUN_ALL_TESTS();
}
