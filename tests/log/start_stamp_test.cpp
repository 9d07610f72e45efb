// Cutting the start time and date from a callers log's first line.
#include "log/start_stamp.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "log_test_host.h"

namespace orbelin::testing {
namespace {

const std::string kHeader = ">>> This callers log was started at";

// Expected texts are written with a middle dot for each blank, so the blanks can be seen.
std::string blanks(std::string text) {
  const std::string dot = "\u00b7";
  for (auto at = text.find(dot); at != std::string::npos; at = text.find(dot, at)) {
    text.replace(at, dot.size(), " ");
  }
  return text;
}

struct StampCase {
  const char* name;
  std::string line;
  std::string time;  // dots for blanks
  std::string date;
};

void PrintTo(const StampCase& c, std::ostream* out) { *out << c.name; }

class StartStampCut : public ::testing::TestWithParam<StampCase> {};

TEST_P(StartStampCut, KeepsTheBlanksAroundTheValues) {
  const StampCase& c = GetParam();
  const StartStamp stamp = cut_start_stamp(c.line);
  EXPECT_EQ(stamp.time, blanks(c.time));
  EXPECT_EQ(stamp.date, blanks(c.date));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StartStampCut,
    ::testing::Values(
        StampCase{"UsualStartLine", kHeader + " 12:34:56 01-02-93.", "·12:34:56·", "·01-02-93"},
        // Only the one blank just before the first digit goes into hour and month.
        StampCase{"TwoBlanksBeforeEachValue", kHeader + "  9:05:07  3-21-1993.", "·9:05:07·",
                  "·3-21-1993"},
        // The digit search after the seconds steps over the word.
        StampCase{"WordBetweenTimeAndDate", kHeader + " 12:34:56 on 01-02-93.", "·12:34:56·",
                  "·01-02-93"},
        // The hour begins one character before its digit: the header's last letter.
        StampCase{"HeaderRightBeforeTheDigits", kHeader + "12:34:56 01-02-93.", "t12:34:56·",
                  "·01-02-93"},
        // No header: no separators, and the hour runs from the start of the line.
        StampCase{"LineWithoutHeader", "CALLER #5 10:15:20 02-03-93.", "CALLER·#5·101520·",
                  "·020393"},
        // The header may stand anywhere; a digit at position 2 starts the hour at position 1.
        StampCase{"HeaderAfterADigitAtPositionTwo", "#1 " + kHeader + " 12:34:56 01-02-93.",
                  "#1·" + kHeader + "·12:34:56·", "·01-02-93"},
        StampCase{"HyphenInsideTheYearIsDropped", kHeader + " 12:34:56 01-02-19-93.", "·12:34:56·",
                  "·01-02-1993"},
        StampCase{"TextAfterThePeriodIsIgnored", kHeader + " 12:34:56 01-02-93. 4:5:6 7-8-9.",
                  "·12:34:56·", "·01-02-93"},
        // The period that ends the year stands at the last position a text can have.
        StampCase{"PeriodAtPosition32767", std::string(32756, 'a') + ":1:2 3-4-5.",
                  std::string(32756, 'a') + "12·", "·345"}),
    [](const auto& info) { return info.param.name; });

struct StampFailure {
  const char* name;
  std::string line;
  int error;
};

void PrintTo(const StampFailure& c, std::ostream* out) { *out << c.name; }

class StartStampFailure : public ::testing::TestWithParam<StampFailure> {};

TEST_P(StartStampFailure, StopsTheRun) {
  const StampFailure& c = GetParam();
  EXPECT_EQ(error_raised_by([&] { cut_start_stamp(c.line); }), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StartStampFailure,
    ::testing::Values(
        // Scans whose stop character never comes run over empty characters to 32,768.
        StampFailure{"EmptyLine", "", kOverflow},
        StampFailure{"NoPeriodAfterTheYear", kHeader + " 12:34:56 01-02-93", kOverflow},
        StampFailure{"NothingAfterTheTime", kHeader + " 12:34:56", kOverflow},
        StampFailure{"NoColonAfterTheHour", kHeader + " 12-34-56 01-02-93.", kOverflow},
        StampFailure{"NoHyphenAfterTheDay", kHeader + " 12:34:56 01-02.93.", kOverflow},
        StampFailure{"LongLineWithoutColon", std::string(32000, 'x'), kOverflow},
        // A digit search that reaches the end asks for the code of the empty text.
        StampFailure{"HeaderAndAWordOnly", kHeader + " today", kIllegalFunctionCall},
        StampFailure{"NoDigitAfterTheSeconds", kHeader + " 12:34:56 on", kIllegalFunctionCall},
        // The digit at position 1 puts the scan back to position -1; the next step asks for 0.
        StampFailure{"DigitAtPositionOne", "1 " + kHeader + " 12:34:56 01-02-93.",
                     kIllegalFunctionCall}),
    [](const auto& info) { return info.param.name; });

TEST(ReadStartStamp, ReadsOnlyTheFirstLineAndLeavesTheChannelOpen) {
  LogTestHost test;
  test.directory.write("LOG", kHeader + " 12:34:56 01-02-93.\r\nCALLER #1\r\n");
  test.channels.open_for_input("LOG", 1);
  const StartStamp stamp = read_start_stamp(test.channels);
  EXPECT_EQ(stamp.time, blanks("·12:34:56·"));
  EXPECT_EQ(test.channels.read_line(1), "CALLER #1");
}

TEST(ReadStartStamp, EmptyLogIsInputPastEndOfFile) {
  LogTestHost test;
  test.directory.write("LOG", "");
  test.channels.open_for_input("LOG", 1);
  EXPECT_EQ(error_raised_by([&] { read_start_stamp(test.channels); }), kInputPastEndOfFile);
}

}  // namespace
}  // namespace orbelin::testing
