// Where the status row's labels stand by design: the captions and numbers of
// the line count, the maximum column and the caret, left to right on one row.
// The form description places them there (file1.cpp); the status refresh
// moves a label right only when a wider number before it passes its place,
// and then a blank's width beyond that number (TForm1::LayOutStatusRow,
// file1_status.cpp).
#pragma once

#include <array>

namespace status_row {

inline constexpr int kTop = 69;
inline constexpr int kHeight = 13;
// Label4 "总行数：", Label5 (count), Label6 "最大列数：", Label7 (maximum), Label8 (caret).
inline constexpr std::array<int, 5> kLeft{8, 58, 100, 161, 203};
inline constexpr std::array<int, 5> kWidth{56, 42, 70, 42, 42};
// A text that reaches past the place of the label after it pushes that label
// this much further than its end, a blank's width, so that a long count
// never runs into the caption after it.
inline constexpr int kGapAfterAPush = 6;

}  // namespace status_row
