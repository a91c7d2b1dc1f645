#include "messages.h"

#include <gtest/gtest.h>

#include <string>

namespace rgen {
namespace {

TEST(Messages, ShortMessagesOnOneLine) {
  EXPECT_EQ(error("No FILE specified   ").message, " No FILE specified\n");
  EXPECT_EQ(error2("Cannot open file", "out/1996.05.rch  ").message, " Cannot open file out/1996.05.rch\n");
  EXPECT_EQ(errorint("Invalid year-month", 13).message, " Invalid year-month  13\n");
  EXPECT_EQ(errorint("Invalid year-month", -4).message, " Invalid year-month  -4\n");
}

TEST(Messages, PartsWrapBeforeReaching80Columns) {
  // " " + 60 characters + " " = 62 columns; a 17-character name makes 79: it fits.
  std::string text(60, 't');
  EXPECT_EQ(error2(text, std::string(17, 'n')).message, " " + text + " " + std::string(17, 'n') + "\n");
  // An 18-character name would make 80: it starts the next record.
  EXPECT_EQ(error2(text, std::string(18, 'n')).message, " " + text + " \n " + std::string(18, 'n') + "\n");
  // A part longer than the limit is never split.
  std::string longline = "Invalid command " + std::string(100, 'x');
  EXPECT_EQ(error(longline).message, " " + longline + "\n");
}

TEST(Messages, IntegerPartWrapsOnItsDigits) {
  // 1 + 76 + 1 = 78 columns, then 2 digits: 80, so the number moves on.
  std::string text(76, 't');
  EXPECT_EQ(errorint(text, 13).message, " " + text + " \n 13\n");
  EXPECT_EQ(errorint(text, 5).message, " " + text + "  5\n");
}

TEST(Messages, OutsideWarningKeepsItsBlankAndWraps) {
  EXPECT_EQ(outside_warning("AREA p * 1 2 3  "), " AREA outside domain AREA p * 1 2 3\n");
  std::string line = "AREA p * " + std::string(60, '9');
  EXPECT_EQ(outside_warning(line), " AREA outside domain \n " + line + "\n");
}

}  // namespace
}  // namespace rgen
