/*
 * Checks the Platform calls for random bytes, run-time libraries and directory permissions against
 * the running system. The tests share no state, and the directory test works in a temporary folder
 * that it removes at its end.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platformFile.h"
#include "platform/platformSystem.h"

namespace fs = std::filesystem;

namespace {

TEST(PlatformSystem, RandomFillsDifferEachTime)
{
  std::array<U8, 64> a{}, b{};
  ASSERT_TRUE(Platform::fillSystemRandom(a.data(), U32(a.size())));
  ASSERT_TRUE(Platform::fillSystemRandom(b.data(), U32(b.size())));
  EXPECT_NE(a, b);
  // Both arrays start zeroed, so this catches a first fill that reports success but writes
  // nothing, which the comparison with b would miss.
  EXPECT_NE(a, (std::array<U8, 64>{}));
  EXPECT_TRUE(Platform::fillSystemRandom(a.data(), 0));
}

TEST(PlatformSystem, LibrariesBindByNameAndRefuseWhatIsMissing)
{
  void *libc = Platform::openLibrary("libc.so.6");
  ASSERT_NE(libc, nullptr);
  auto pid = reinterpret_cast<pid_t (*)()>(Platform::findLibrarySymbol(libc, "getpid"));
  ASSERT_NE(pid, nullptr);
  // Calling through the pointer shows that the right function was bound: both calls run in this
  // process and must give the same id.
  EXPECT_EQ(pid(), getpid());
  EXPECT_EQ(Platform::findLibrarySymbol(libc, "kvNoSuchFunction"), nullptr);
  EXPECT_EQ(Platform::findLibrarySymbol(nullptr, "getpid"), nullptr);
  EXPECT_EQ(Platform::findLibrarySymbol(libc, nullptr), nullptr);
  Platform::closeLibrary(libc);

  for (const char *name : {"libkvNoSuchLibrary.so.1", "", static_cast<const char *>(nullptr)})
    EXPECT_EQ(Platform::openLibrary(name), nullptr) << (name ? name : "(null)");
  Platform::closeLibrary(nullptr);
}

TEST(PlatformSystem, ChangeableDirectoriesNeedWriteAndSearch)
{
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
  std::string pattern = (fs::temp_directory_path() / "kvsystem-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern, file = dir + "/plain", locked = dir + "/locked";
  std::ofstream(file) << "x";
  chmod(file.c_str(), 0644);
  fs::create_directory(locked);
  // 0500 lets the owner list and enter the directory but not write to it.
  chmod(locked.c_str(), 0500);

  EXPECT_TRUE(Platform::canChangeDirectory(dir.c_str()));
  EXPECT_FALSE(Platform::canChangeDirectory((dir + "/missing").c_str()));
  EXPECT_FALSE(Platform::canChangeDirectory(file.c_str()));
  EXPECT_FALSE(Platform::canChangeDirectory(""));
  EXPECT_FALSE(Platform::canChangeDirectory(nullptr));
  // The superuser may write anywhere.
  if (geteuid() != 0) {
    EXPECT_FALSE(Platform::canChangeDirectory(locked.c_str()));
  }

  chmod(locked.c_str(), 0700);
  fs::remove_all(dir);
}

} // namespace
