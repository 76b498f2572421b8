/*
 * Implements the helpers that the game data tests share: a temporary current folder, file and
 * archive bytes, script calls and a text dump of a settings tree. The global environment brings up
 * the console before the first test, and Call and LoadAllXML rely on it. Relative paths given to
 * WriteFile and ReadFile resolve against the current folder, so a live ScratchFolder decides where
 * they land.
 */
#include "gameDataSupport.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "console/core/consoleRegistration.h"
#include "game/Utilities/XMLReader.h"

namespace gamedata {

namespace {

// The console comes up once for the whole test binary: the script functions
// and the data key variable live there.
class ConsoleEnvironment : public ::testing::Environment {
public:
  void SetUp() override { Con::init(); }
  void TearDown() override { Con::shutdown(); }
};
// Registered during static initialisation, before the tests are run. The test framework owns the
// object and deletes it.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);


// The 16-bit text with \n, \r and \t escaped and characters outside
// printable ASCII as \u{hex}.
std::string Escaped(const KVG::KVWString &text)
{
  std::string out;
  for (S32 i = 0; i < text.Length(); i++) {
    char16_t c = text.CStr()[i];
    switch (c) {
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
      } else {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "\\u{%X}", static_cast<unsigned>(c));
        out += hex;
      }
    }
  }
  return out;
}

// Empty text counts as white, so an element without text is dumped as its name alone.
bool AllWhite(const KVG::KVWString &text)
{
  for (S32 i = 0; i < text.Length(); i++)
    if (!KVG::XMLReader::IsWhite(text.CStr()[i]))
      return false;
  return true;
}

void DumpElement(const KVG::XMLElement *e, int depth, std::string &out)
{
  KVG::XMLElement::ChildIterator it(e);
  while (it.HasMore()) {
    const KVG::XMLElement *child = it.Next();
    out += std::string(2 * depth, ' ') + child->GetName().CStr();
    if (e->IsInherited(child))
      out += "^";
    if (!AllWhite(child->GetValueRef()))
      out += " = " + Escaped(child->GetValueRef());
    out += "\n";
    // Bounds the recursion if links in the tree lead back to an ancestor. Elements at depths 0 to
    // 32 are printed and deeper ones are left out.
    if (depth < 32)
      DumpElement(child, depth + 1, out);
  }
}

} // namespace

ScratchFolder::ScratchFolder() : mPrevious(fs::current_path())
{
  std::string pattern = (fs::path(::testing::TempDir()) / "kvgamedata_XXXXXX").string();
  // mkdtemp writes the final name over the X characters, so it needs a writable buffer with a
  // closing zero.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (!mkdtemp(buffer.data()))
    ADD_FAILURE() << "cannot make a scratch folder from " << pattern;
  mPath = buffer.data();
  fs::current_path(mPath);
}

ScratchFolder::~ScratchFolder()
{
  // Leaves the folder before deleting it. The error code overload keeps a failed removal from
  // throwing out of the destructor.
  fs::current_path(mPrevious);
  std::error_code error;
  fs::remove_all(mPath, error);
}

void WriteFile(const fs::path &path, const std::string &bytes)
{
  // A bare name such as "data.data" has no parent folder to create.
  if (path.has_parent_path())
    fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, so a caller that must tell the two apart
// has to check for the file itself.
std::string ReadFile(const fs::path &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CopyTree(const fs::path &from, const fs::path &to)
{
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

fs::path TestData(const std::string &relative) { return fs::path(KV_TEST_DATA_DIR) / relative; }

int RunPacker(const std::vector<std::string> &arguments)
{
  // The command goes through the shell. Single quotes keep spaces in an argument together, so an
  // argument must not contain a single quote.
  std::string command = "'" KV_DATAPACK "'";
  for (const std::string &a : arguments)
    command += " '" + a + "'";
  command += " >/dev/null";
  int status = std::system(command.c_str());
  // Gives -1 when the shell itself did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Appends the lowest byte first: 0xDCAC becomes AC DC 00 00.
void PutU32(std::string &out, U32 value)
{
  for (int i = 0; i < 4; i++)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A negative count writes the true number of entries. Any other value is written as it is, so a
// header can claim 5 entries over a list of 2. Offsets are also taken as given: the caller allows
// 8 bytes for the header and the name length plus 9 for each entry.
std::string ArchiveIndex(const std::vector<RawEntry> &entries, S32 count)
{
  std::string out;
  PutU32(out, 0xDCAC);
  PutU32(out, static_cast<U32>(count < 0 ? static_cast<S32>(entries.size()) : count));
  for (const RawEntry &e : entries) {
    out += e.name;
    out += '\0';
    PutU32(out, e.offset);
    PutU32(out, e.size);
  }
  return out;
}

// A null stream gives an empty string, just like a stream with nothing left.
std::string Drain(KVG::DataStream *stream)
{
  std::string out;
  if (!stream)
    return out;
  char buffer[256];
  for (;;) {
    S32 got = stream->Read(buffer, 1, sizeof(buffer));
    if (got <= 0)
      break;
    out.append(buffer, static_cast<size_t>(got));
  }
  stream->Close();
  return out;
}

const char *Call(std::initializer_list<const char *> argv)
{
  std::vector<const char *> args(argv);
  return Con::executeFunction(static_cast<S32>(args.size()), args.data());
}

int LoadAllXML()
{
  int calls = 0;
  // Bounded: a load that never ends fails the caller's checks instead.
  while (calls < 100000 && std::atoi(Call({"kvgXMLLoadCurrent"})) < std::atoi(Call({"kvgXMLLoadCount"}))) {
    Call({"kvgLoadXML"});
    calls++;
  }
  Call({"kvgLoadXML"});
  // Counts the extra call after the end too: three entries loaded one per call would give 4.
  return calls + 1;
}

std::string DumpTree(const KVG::XMLElement *root)
{
  std::string out;
  if (root)
    DumpElement(root, 0, out);
  return out;
}

} // namespace gamedata
