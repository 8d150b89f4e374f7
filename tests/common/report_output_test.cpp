#include "common/report_output.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `text` with write_whole to a file that holds "earlier\n", opened to
// append or at its end, in a child process under a file-size limit of
// `limit_bytes`. The child's status: 0 when write_whole said `expected` and
// left the file position at the file's end, 1 and 2 otherwise.
int write_in_child(const std::filesystem::path& path, bool append, rlim_t limit_bytes,
                   const std::string& text, bool expected) {
  std::ofstream(path, std::ios::binary) << "earlier\n";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(path.c_str(), O_WRONLY | (append ? O_APPEND : 0));
    if (fd < 0 || (!append && lseek(fd, 0, SEEK_END) < 0)) _exit(3);
    const rlimit limit{limit_bytes, limit_bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    talvorin::os_output::fail_writes_instead_of_signals();
    std::FILE* out = fdopen(fd, "w");
    if (talvorin::os_output::write_whole(out, text) != expected) _exit(1);
    const off_t end = lseek(fd, 0, SEEK_END);
    _exit(lseek(fd, 0, SEEK_CUR) == end ? 0 : 2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(WriteWhole, AFileThatTakesPartOfTheTextIsCutBackToWhereItBegan) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("talvorin-write-" + std::to_string(getpid()));
  for (const bool append : {true, false}) {
    EXPECT_EQ(write_in_child(path, append, 20, "a line that does not fit\n", false), 0) << append;
    EXPECT_EQ(file_text(path), "earlier\n") << append;
    EXPECT_EQ(write_in_child(path, append, 20, "it fits\n", true), 0) << append;
    EXPECT_EQ(file_text(path), "earlier\nit fits\n") << append;
    // At the limit already: the write fails at once (EFBIG, no SIGXFSZ).
    EXPECT_EQ(write_in_child(path, append, 8, "x\n", false), 0) << append;
    EXPECT_EQ(file_text(path), "earlier\n") << append;
  }
  std::filesystem::remove(path);
}

TEST(SameDestination, OneOpenFileOrTwo) {
  std::FILE* one = std::tmpfile();
  std::FILE* other = std::tmpfile();
  ASSERT_NE(one, nullptr);
  ASSERT_NE(other, nullptr);
  std::FILE* again = fdopen(dup(fileno(one)), "w");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(talvorin::os_output::same_destination(one, again));
  EXPECT_FALSE(talvorin::os_output::same_destination(one, other));
  std::fclose(again);
  std::fclose(one);
  std::fclose(other);
}
