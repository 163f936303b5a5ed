// The journeys share one QApplication, as the program has one; each journey
// starts the program's run on it as many times as the operator starts it.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/view/program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kelvane::SetUpApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
