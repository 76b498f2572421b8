// The profile manager's folder and file operations over std::filesystem.
// Trees are walked without following symbolic links: a link inside a
// profile is removed or passed over, so nothing outside the tree is touched.
#include "game/Profiles/profileFolders.h"

#include <algorithm>
#include <filesystem>

#include "console/core/console.h"
#include "game/Profiles/profileMan.h"
#include "game/Profiles/profileText.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace KVG {

namespace {

fs::path ToPath(const KVWString &path) { return fs::path(UTF8FromWide(path).CStr()); }

bool IsFolder(const fs::path &path)
{
  // The error_code overload answers false on failure instead of throwing. Links are followed here,
  // so a link to a folder counts as a folder, unlike in the tree walks, which use symlink_status.
  std::error_code error;
  return fs::is_directory(path, error);
}

// The names directly in a folder, sorted by bytes; "." and ".." are never
// among them.
bool ListNames(const fs::path &folder, std::vector<std::string> &names)
{
  names.clear();
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error)
    return false;
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    if (error)
      return false;
    std::string name = it->path().filename().string();
    if (name != "." && name != "..")
      names.push_back(name);
  }
  // A directory iterator gives no fixed order; sorting makes the outcome repeatable, for instance
  // which files ScanProfiles takes before it reaches its limit.
  std::sort(names.begin(), names.end());
  return true;
}

bool DeleteTree(const fs::path &folder)
{
  // The names are read in full before anything is removed, so the folder does not change under its
  // iterator. Contents go first because fs::remove takes a folder away only when it is empty. The
  // first failure stops the walk, and what was removed by then stays removed.
  std::vector<std::string> names;
  if (!ListNames(folder, names))
    return false;
  for (const std::string &name : names) {
    fs::path entry = folder / name;
    std::error_code error;
    fs::file_status status = fs::symlink_status(entry, error);
    if (error)
      return false;
    if (fs::is_directory(status)) {
      if (!DeleteTree(entry))
        return false;
    } else if (!fs::remove(entry, error) || error) {
      return false;
    }
  }
  std::error_code error;
  return fs::remove(folder, error) && !error;
}

bool CopyFile(const fs::path &from, const fs::path &to)
{
  std::error_code error;
  if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) && !error)
    return true;
  Con::errorf("ProfileMan: %s could not be copied to %s (%s).", from.c_str(), to.c_str(), error.message().c_str());
  return false;
}

// Splits "folder/pattern" into the folder (with its separator) and the
// pattern; false without a separator.
bool SplitPattern(const KVWString &pattern, std::string &folder, std::string &files)
{
  // Backslashes count as separators too: "saves\old\*.sav" gives the folder "saves/old/" and the
  // pattern "*.sav". Text that ends in a separator gives an empty pattern, which matches no name.
  std::string text = UTF8FromWide(pattern).Replace('\\', '/').CStr();
  size_t cut = text.rfind('/');
  if (cut == std::string::npos)
    return false;
  folder = text.substr(0, cut + 1);
  files = text.substr(cut + 1);
  return true;
}

// The names in the folder that match, sorted; false when the folder cannot
// be read or nothing matches.
bool FindMatches(const std::string &folder, const std::string &pattern, std::vector<std::string> &matches)
{
  std::vector<std::string> names;
  if (!ListNames(folder, names))
    return false;
  matches.clear();
  for (const std::string &name : names)
    if (MatchesWildcard(pattern.c_str(), name.c_str()))
      matches.push_back(name);
  return !matches.empty();
}

bool IsPlainFile(const fs::path &path)
{
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool MatchFrom(const char *p, const char *n)
{
  for (; *p; p++) {
    if (*p == '*') {
      while (p[1] == '*')
        p++;
      if (!p[1])
        return true;
      // Tries the rest of the pattern at each later position. For "*.sav" and "a.b.sav" the try at
      // ".b.sav" fails on the b, the one at ".sav" succeeds. The empty rest need not be tried,
      // since the pattern after the star begins with something that takes a character.
      for (const char *rest = n; *rest; rest++)
        if (MatchFrom(p + 1, rest))
          return true;
      return false;
    }
    if (!*n)
      return false;
    if (*p != '?' && dTolower(static_cast<U8>(*p)) != dTolower(static_cast<U8>(*n)))
      return false;
    n++;
  }
  // The pattern is used up, so the name must be too: "a?" matches "ab" but not "abc".
  return !*n;
}

} // namespace

bool ListProfileFiles(const KVString &folder, std::vector<std::string> &names)
{
  std::vector<std::string> all;
  if (!ListNames(folder.CStr(), all))
    return false;
  names.clear();
  for (const std::string &name : all)
    if (IsPlainFile(fs::path(folder.CStr()) / name))
      names.push_back(name);
  return true;
}

bool IsPlainFileAt(const KVString &path) { return IsPlainFile(path.CStr()); }

bool PathExists(const KVString &path)
{
  std::error_code error;
  return fs::symlink_status(path.CStr(), error).type() != fs::file_type::not_found && !error;
}

bool RemoveFile(const KVString &path)
{
  std::error_code error;
  return fs::remove(path.CStr(), error) && !error;
}

bool MatchesWildcard(const char *pattern, const char *name)
{
  // Without this case "*.*" would demand a dot and miss a name such as "README".
  if (dStrcmp(pattern, "*.*") == 0)
    return true;
  return MatchFrom(pattern, name);
}

// ---- the manager's operations -------------------------------------------------------

bool ProfileMan::MakeDirectory(const KVWString &path, bool createParents)
{
  fs::path target = ToPath(path);
  if (IsFolder(target))
    return true;
  std::error_code error;
  // With createParents a failure here may just mean that the parent is missing, so the loop below
  // gets its turn; otherwise it is final.
  if (!fs::create_directory(target, error) && !createParents)
    return false;
  // Every prefix that ends at a separator, then the whole path.
  std::string text = target.string();
  // For "a/b/c" the prefixes are "a", "a/b" and "a/b/c", so a parent exists before its child is
  // made. Starting at 1 keeps the leading separator of an absolute path from giving an empty
  // prefix.
  for (size_t i = 1; i <= text.size(); i++) {
    if (i < text.size() && text[i] != '/')
      continue;
    fs::path prefix = text.substr(0, i);
    if (!IsFolder(prefix) && !fs::create_directory(prefix, error))
      return false;
  }
  return IsFolder(target);
}

bool ProfileMan::DeleteFolderTree(const KVWString &folder)
{
  fs::path target = ToPath(folder);
  std::error_code error;
  fs::file_status status = fs::symlink_status(target, error);
  if (error)
    return false;
  // A link standing for the folder goes, not what it points to.
  if (fs::is_symlink(status))
    return fs::remove(target, error) && !error;
  return fs::is_directory(status) && DeleteTree(target);
}

bool ProfileMan::CopyFolderTree(const KVWString &source, const KVWString &target)
{
  // The parent of the target must exist already; in the recursion it is the folder made one level
  // up.
  if (!MakeDirectory(target, false))
    return false;
  fs::path from = ToPath(source);
  fs::path to = ToPath(target);
  std::vector<std::string> names;
  if (!ListNames(from, names))
    return false;
  for (const std::string &name : names) {
    std::error_code error;
    fs::file_status status = fs::symlink_status(from / name, error);
    if (error)
      return false;
    // Links are neither folders nor regular files to symlink_status, so they are passed over
    // without an error.
    if (fs::is_directory(status)) {
      KVWString wideName = WideFromUTF8(name.c_str());
      if (!CopyFolderTree(source + '/' + wideName, target + '/' + wideName))
        return false;
    } else if (fs::is_regular_file(status) && !CopyFile(from / name, to / name)) {
      return false;
    }
  }
  return true;
}

bool ProfileMan::DeleteMatchingFiles(const KVWString &pattern)
{
  std::string folder, files;
  std::vector<std::string> matches;
  // No match counts as a failure, so deleting "*.tmp" in a folder without such files returns
  // false.
  if (!SplitPattern(pattern, folder, files) || !FindMatches(folder, files, matches))
    return false;
  for (const std::string &name : matches) {
    fs::path entry = fs::path(folder) / name;
    std::error_code error;
    // Subfolders whose names match are left alone and do not make the call fail.
    if (IsPlainFile(entry) && (!fs::remove(entry, error) || error))
      return false;
  }
  return true;
}

bool ProfileMan::CopyMatchingFiles(const KVWString &pattern, const KVWString &targetFolder)
{
  std::string folder, files;
  std::vector<std::string> matches;
  if (!SplitPattern(pattern, folder, files) || !FindMatches(folder, files, matches))
    return false;
  fs::path to = ToPath(targetFolder);
  for (const std::string &name : matches) {
    fs::path entry = fs::path(folder) / name;
    // The target folder is not created here; without it the copy fails.
    if (IsPlainFile(entry) && !CopyFile(entry, to / name))
      return false;
  }
  return true;
}

} // namespace KVG
