// The exit steps: run last registered first, each once, at most eight.
#include <gtest/gtest.h>

#include <string>

#include "pc/dos.h"
#include "pc/program_end.h"

namespace {

std::string order;

template <char Name>
void Step() {
  order += Name;
}

TEST(ExitSteps, RunLastFirstOnceEach) {
  DosResetExitSteps();
  order.clear();
  DosAddExitStep(Step<'a'>);
  DosAddExitStep(Step<'b'>);
  DosAddExitStep(Step<'c'>);
  DosRunExitSteps();
  // The first run must also empty the list: were the steps still registered, this call would make
  // order read "cbacba".
  DosRunExitSteps();
  EXPECT_EQ(order, "cba");
}

TEST(ExitStepsDeathTest, ANinthStepStopsTheProgramWithAMessage) {
  DosResetExitSteps();
  for (int i = 0; i < 8; i++) DosAddExitStep(Step<'x'>);
  // The death check runs its statement in a child process, so here the eight steps stay registered
  // until the reset.
  EXPECT_DEATH(DosAddExitStep(Step<'y'>), "more than 8 exit steps");
  DosResetExitSteps();
}

}  // namespace
