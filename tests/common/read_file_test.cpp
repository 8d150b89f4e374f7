#include "common/read_file.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/platform.hpp"
#include "support/temporary_file_tree.hpp"

#if !TALVORIN_OS(WINDOWS)
#include <sys/stat.h>
#endif

namespace talvorin {

namespace {

TEST(ReadFileBounded, WholeFileUpToTheLimitAndNothingBeyond) {
  // Longer than one chunk of the reader, so that the limit is met across reads.
  const std::string long_text(40'000, 'x');
  const TemporaryFileTree root({{"online", "0-3\n"}, {"empty", ""}, {"long", long_text}});
  const std::filesystem::path online = root.path() / "online";
  const std::filesystem::path long_file = root.path() / "long";

  EXPECT_EQ(read_file_bounded(online, 4).content, "0-3\n");
  EXPECT_EQ(read_file_bounded(online, 16 * 1024 * 1024).content, "0-3\n");
  EXPECT_EQ(read_file_bounded(root.path() / "empty", 0).content, "");
  EXPECT_EQ(read_file_bounded(long_file, long_text.size()).content, long_text);

  const BoundedRead too_long = read_file_bounded(online, 3);
  EXPECT_EQ(too_long.content, std::nullopt);
  EXPECT_EQ(too_long.why_not, online.string() + " is longer than 3 bytes");
  EXPECT_EQ(read_file_bounded(long_file, long_text.size() - 1).content, std::nullopt);

  const BoundedRead gone = read_file_bounded(root.path() / "gone", 4);
  EXPECT_EQ(gone.content, std::nullopt);
  EXPECT_EQ(gone.why_not, "no " + (root.path() / "gone").string());
}

TEST(ReadFileBounded, OnlyRegularFiles) {
  const TemporaryFileTree root(TemporaryFileTree::Files{{"directory/file", "x"}});
  const BoundedRead directory = read_file_bounded(root.path() / "directory", 4);
  EXPECT_EQ(directory.content, std::nullopt);
  EXPECT_EQ(directory.why_not, (root.path() / "directory").string() + " is not a regular file");
#if !TALVORIN_OS(WINDOWS)
  // A FIFO nobody writes to: an ordinary open would wait for a writer forever.
  const std::filesystem::path fifo = root.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const BoundedRead pipe = read_file_bounded(fifo, 4);
  EXPECT_EQ(pipe.content, std::nullopt);
  EXPECT_EQ(pipe.why_not, fifo.string() + " is not a regular file");
#endif
}

}  // namespace

}  // namespace talvorin
