// Readers that take a file name from a script, a mission or a server refuse
// a name outside the game and user data folders with a line, and open
// nothing there, whether the name is absolute or climbs out with "..".
#include <filesystem>
#include <fstream>
#include <functional>

#include "console/core/console.h"
#include "editor/terraformer/terraformer.h"
#include "game/fx/particleData.h"
#include "game/fx/precipitation.h"
#include "gameBaseTestEnv.h"
#include "gui/editor/dbgFileView.h"
#include "gui/editor/guiEditCtrl.h"
#include "interior/interiorInstance.h"

namespace {

namespace fs = std::filesystem;

// Puts a real file behind each name the test uses, so a reader cannot fail merely because nothing
// is there. TearDown removes the whole folder.
class OutsideReadersTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    mOutside = fs::path(::testing::TempDir()) / "kvreaders-outside";
    fs::create_directories(mOutside);
    // Each would be read, and the selection run, if it were opened.
    std::ofstream(mOutside / "sel.txt") << GuiEditCtrl::ClipboardMarker << "\necho(\"OUTSIDE_SCRIPT_RAN\");\n";
    std::ofstream(mOutside / "x.cs") << "// outside\n";
    for (const char *other : {"grey.png", "hall.dif", "blank.png"})
      std::ofstream(mOutside / other) << "outside";
  }
  void TearDown() override
  {
    fs::remove_all(mOutside);
    GameSimTest::TearDown();
  }

  fs::path mOutside;
};

} // namespace

TEST_F(OutsideReadersTest, EachReaderRefusesANameOutside)
{
  struct Case {
    const char *owner, *file;
    std::function<bool(const std::string &)> read; // true when the reader took the file
  };
  const Case cases[] = {
      {"GuiEditCtrl::loadSelection", "sel.txt",
       [](const std::string &name) {
         // loadSelection gives no result to test here, so this case leans on the printed line and
         // on the echo in sel.txt not having run.
         GuiEditCtrl editor;
         editor.loadSelection(name.c_str());
         return false;
       }},
      {"DbgFileView", "x.cs", [](const std::string &name) { return DbgFileView().open(name.c_str()); }},
      {"Terraformer", "grey.png", [](const std::string &name) { return Terraformer().loadGreyscale(0, name.c_str()); }},
      {"InteriorInstance", "hall.dif",
       [](const std::string &name) {
         // Registering is expected to fail when the interior's file is refused. deleteObject is
         // for a registered object; one that did not register is still owned here and needs a
         // plain delete.
         InteriorInstance *interior = new InteriorInstance;
         interior->setDataField(StringTable->insert("interiorFile"), nullptr, name.c_str());
         const bool added = interior->registerObject();
         if (added)
           interior->deleteObject();
         else
           delete interior;
         return added;
       }},
      {"ParticleData", "blank.png",
       [](const std::string &name) {
         ParticleData data;
         data.textureNameList[0] = StringTable->insert(name.c_str());
         char error[256] = "";
         data.loadTextures(error);
         // An empty texture handle is the sign that nothing was loaded.
         return bool(data.textureList[0]);
       }},
      {"Precipitation", "blank.png",
       [](const std::string &name) {
         // The same name goes in for both textures, so each round prints the line twice; the count
         // below allows for that.
         eval("datablock PrecipitationData(OutsideRain) { dropTexture = \"" + name + "\"; splashTexture = \"" +
              name + "\"; };");
         Precipitation *rain = new Precipitation;
         // Flagged as a ghost, so it registers as a client's copy would. This case returns false
         // either way, and the printed lines carry the check.
         rain->addNetFlags(NetObject::IsGhost);
         rain->setDataBlock(dynamic_cast<GameBaseData *>(Sim::findObject("OutsideRain")));
         const bool added = rain->registerObject();
         if (added)
           rain->deleteObject();
         else
           delete rain;
         return false;
       }},
  };
  // The same folder, written relative to the working directory. The check below makes sure the
  // path really starts with "..", which it would not if the tests ran from a parent of that
  // folder.
  const std::string climbing = std::string(fs::relative(mOutside).string());
  ASSERT_EQ(climbing.rfind("..", 0), 0u) << climbing;
  for (const Case &c : cases) {
    for (const std::string &name : {(mOutside / c.file).string(), climbing + "/" + c.file}) {
      SCOPED_TRACE(std::string(c.owner) + " " + name);
      // A fresh capture each round, so lines printed for one name are not counted for the next.
      Lines lines;
      EXPECT_FALSE(c.read(name));
      EXPECT_EQ(lines.containing(std::string(c.owner) + ": the file name '" + name +
                                 "' leaves the game folders; it is not read.")
                    .size(),
                std::string(c.owner) == "Precipitation" ? 2u : 1u);
      EXPECT_FALSE(lines.mentions("OUTSIDE_SCRIPT_RAN"));
    }
  }
}
