// Texts freed off the calling thread: whatever is handed over goes, and what
// still lives is untouched by the freeing of the others.
#include "core/background_free.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

TEST(BackgroundFree, FreesWhatIsHandedOverAndLeavesTheRestAlone) {
  std::vector<TextBuffer> living;
  std::vector<std::string> texts;
  std::vector<std::thread> handing;
  for (int i = 0; i < 6; ++i) {
    // Sizes on both sides of the limit under which a text is freed at once.
    const std::size_t size = (std::size_t{3} << 20) * static_cast<std::size_t>(i + 1) + 4093u * static_cast<std::size_t>(i);
    texts.push_back(std::string(size, static_cast<char>('a' + i)) + "\r\nend");
    living.emplace_back(texts.back());
    handing.emplace_back([size, i] {
      for (int k = 0; k < 3; ++k) FreeInBackground(TextBuffer(std::string(size, static_cast<char>('A' + i))));
    });
  }
  for (std::thread& t : handing) t.join();
  WaitForBackgroundFrees();
  for (std::size_t i = 0; i < living.size(); ++i) {
    EXPECT_TRUE(living[i].Equals(texts[i])) << "text " << i << " changed";
    EXPECT_EQ(living[i].CountLF(), 1u);
  }
  TextBuffer moved(texts[0]);
  TextBuffer taken = std::move(moved);
  FreeInBackground(std::move(moved));  // what a move left behind
  WaitForBackgroundFrees();
  EXPECT_TRUE(taken.Equals(texts[0]));
}

}  // namespace
}  // namespace tessaline
