// The answer file on both sides: what the dialog program writes and what the
// plug-in takes from it, with links, folders, failed writes and size limits.
#include <gtest/gtest.h>

#include "answerfile.h"
#include "sandbox.h"
#include "unixlink.h"
#include "winutil.h"

namespace {

// Each test gets its own temporary folder whose name holds a space and a non-ASCII letter, so
// every path given to the answer-file functions has both.
class AnswerFile : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeTempFolder(L"answerfile \u00E4 "); }
  // The writer hook goes back to nullptr before the folder is removed, so a writer set by one test
  // never carries into the next.
  void TearDown() override {
    SetAnswerWriter(nullptr);
    RemoveTree(folder_);
  }
  // Writes the bytes with plain Win32 calls rather than WriteAnswerFile, so tests can plant stale
  // or odd contents; CREATE_ALWAYS truncates an existing file. The ASSERT_NE here returns only
  // from Put, not from the calling test.
  void Put(const std::wstring& name, const std::string& bytes) {
    HANDLE h = CreateFileW((folder_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
  }
  std::wstring folder_;
};

TEST_F(AnswerFile, WriteCreatesOrReplacesAPlainFile) {
  const std::wstring path = folder_ + L"answer.txt";
  ASSERT_TRUE(WriteAnswerFile(path, "semantic\tq\r\n"));
  EXPECT_EQ(ReadWholeFile(path), "semantic\tq\r\n");
  // The planted 28-byte answer is longer than the 9-byte one written next, so a leftover tail
  // would show in the read-back.
  Put(L"answer.txt", "an older and longer answer\r\n");
  ASSERT_TRUE(WriteAnswerFile(path, "exact\tw\r\n"));
  EXPECT_EQ(ReadWholeFile(path), "exact\tw\r\n");
  EXPECT_FALSE(WriteAnswerFile(L"", "x\r\n"));
}

// Whatever is planted under the name, nothing is written through it.
TEST_F(AnswerFile, WriteRefusesLinksAndFolders) {
  Put(L"victim.txt", "keep me\r\n");
  const std::wstring link = folder_ + L"link.txt";
  ASSERT_TRUE(PlantUnixLink(folder_ + L"victim.txt", link));
  EXPECT_FALSE(WriteAnswerFile(link, "semantic\tq\r\n"));
  EXPECT_EQ(ReadWholeFile(folder_ + L"victim.txt"), "keep me\r\n");
  // The removal succeeding shows the link was still in place after the refused write.
  EXPECT_TRUE(RemoveUnixLink(link));

  const std::wstring dir = folder_ + L"folder";
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  EXPECT_FALSE(WriteAnswerFile(dir, "semantic\tq\r\n"));
  // The directory flag is still set, so the refused write neither replaced nor removed the folder.
  EXPECT_NE(GetFileAttributesW(dir.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// Puts half the bytes into the file and then reports failure with ERROR_DISK_FULL, so a partial
// file exists when WriteAnswerFile sees the error.
BOOL FailHalfway(HANDLE h, const char* data, DWORD size, DWORD* written) {
  WriteFile(h, data, size / 2, written, nullptr);
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}
// Reports success but writes only half; the test still expects WriteAnswerFile to fail, so a TRUE
// result alone does not count as a full write.
BOOL ShortWrite(HANDLE h, const char* data, DWORD size, DWORD* written) {
  return WriteFile(h, data, size / 2, written, nullptr);
}

// A partial answer would be taken as an answer: the file goes again.
TEST_F(AnswerFile, FailedWriteLeavesNoFile) {
  // Each writer starts from a stale file, and after the failed write no file is left at all:
  // neither the stale one nor a partial one.
  for (TAnswerWriter w : {FailHalfway, ShortWrite}) {
    const std::wstring path = folder_ + L"answer.txt";
    Put(L"answer.txt", "stale\r\n");
    SetAnswerWriter(w);
    EXPECT_FALSE(WriteAnswerFile(path, "semantic\ta longer query\r\n"));
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(ReadAnswerLine(path).has_value());
  }
}

TEST_F(AnswerFile, ReadTakesTheFirstLineWithinTheLimit) {
  const std::string limit(ANSWER_FILE_MAX, 'q');
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::string> line;
  } cases[] = {
      {"line with CR LF", "exact\tq\r\nmore\r\n", "exact\tq"},
      {"no line break", "exact\tq", "exact\tq"},
      {"empty file", "", ""},
      {"line of the full limit", limit + "\r\n", limit},
      {"file of the full limit", limit, limit},
      {"line one byte over the limit", limit + "q\r\n", std::nullopt},
      {"one megabyte without a break", std::string(1 << 20, 'q'), std::nullopt},
      {"short line in one megabyte", "semantic\tq\n" + std::string(1 << 20, 'x'), "semantic\tq"},
  };
  // The limit is on the first line only: ANSWER_FILE_MAX bytes of 'q' are taken with or without CR
  // LF, one byte more gives nothing, and a short first line counts even with a megabyte after it.
  // An empty file gives an empty line, not nullopt.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(L"answer.txt", c.bytes);
    auto line = ReadAnswerLine(folder_ + L"answer.txt");
    // Presence is compared first, so *c.line is read only when both sides hold a value.
    ASSERT_EQ(line.has_value(), c.line.has_value());
    if (line) {
      EXPECT_EQ(*line, *c.line);
    }
  }
}

// The last read shows victim.txt itself is readable, so the refusal through link.txt comes from
// the link.
TEST_F(AnswerFile, ReadRefusesLinksFoldersAndMissingFiles) {
  Put(L"victim.txt", "semantic\tsecret\r\n");
  ASSERT_TRUE(PlantUnixLink(folder_ + L"victim.txt", folder_ + L"link.txt"));
  EXPECT_FALSE(ReadAnswerLine(folder_ + L"link.txt").has_value());
  ASSERT_TRUE(CreateDirectoryW((folder_ + L"folder").c_str(), nullptr));
  EXPECT_FALSE(ReadAnswerLine(folder_ + L"folder").has_value());
  EXPECT_FALSE(ReadAnswerLine(folder_ + L"missing.txt").has_value());
  EXPECT_EQ(ReadAnswerLine(folder_ + L"victim.txt"), "semantic\tsecret");
  EXPECT_TRUE(RemoveUnixLink(folder_ + L"link.txt"));
}

// Removing the answer removes a plain file only: a link, which Wine would
// resolve and delete the file it names, stays, and so does that file.
TEST_F(AnswerFile, DeleteRemovesPlainFilesOnly) {
  Put(L"answer.txt", "semantic\tq\r\n");
  EXPECT_TRUE(DeleteAnswerFile(folder_ + L"answer.txt"));
  EXPECT_EQ(GetFileAttributesW((folder_ + L"answer.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  // Deleting a file that is already gone returns false.
  EXPECT_FALSE(DeleteAnswerFile(folder_ + L"answer.txt"));

  Put(L"victim.txt", "keep me\r\n");
  ASSERT_TRUE(PlantUnixLink(folder_ + L"victim.txt", folder_ + L"link.txt"));
  // The result of deleting through the link is not checked; only the file it names must survive.
  DeleteAnswerFile(folder_ + L"link.txt");
  EXPECT_EQ(ReadWholeFile(folder_ + L"victim.txt"), "keep me\r\n");
  RemoveUnixLink(folder_ + L"link.txt");

  ASSERT_TRUE(CreateDirectoryW((folder_ + L"folder").c_str(), nullptr));
  EXPECT_FALSE(DeleteAnswerFile(folder_ + L"folder"));
  EXPECT_NE(GetFileAttributesW((folder_ + L"folder").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
