// Screenshots of a real frame: Mesa's software renderer under SDL's
// offscreen driver opens the window and its OpenGL context.
#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "gameTestEnv.h"
#include "gui/core/guiCanvas.h"
#include "platform/gameInterface.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"

namespace {

namespace fs = std::filesystem;

std::string firstBytes(const fs::path &file, size_t count)
{
  std::ifstream in(file, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), std::streamsize(count));
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

const std::string kPngSignature = "\x89PNG";
const std::string kJpegStart = "\xFF\xD8";

class ScreenShotTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // SDL loads and unloads the EGL library with every OpenGL window; held
    // for the whole run, Mesa's blocks stay traceable for the leak checker.
    static void *egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    (void)egl;
    // Inside the game folder (the working directory): scripts write nowhere else.
    folder = fs::current_path() / ("kv_shots_" + std::to_string(getpid()));
    fs::create_directories(folder);
    Platform::windowHooks() = Platform::WindowHooks();
    Platform::init();
    Video::installWindowHooks();
    Con::setVariable("$pref::Video::displayDevice", "OpenGL");
    Con::setVariable("$pref::Video::resolution", "800 600 32");
    Con::setVariable("$pref::Video::fullScreen", "0");
    Con::setBoolVariable("$DisableSystemProfiling", true);
    ASSERT_TRUE(Platform::initWindow(800, 600, "screenshots"));
    Canvas = &canvas;
  }
  void TearDown() override
  {
    Canvas = nullptr;
    GameConnection::setConnectionToServer(nullptr);
    Platform::shutdown();
    Platform::windowHooks() = Platform::WindowHooks();
    Video::init();
    fs::remove_all(folder);
  }

  // Red over the top half, blue below, then shown.
  static void drawHalves()
  {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 300, 800, 300); // frame-buffer rows count from the bottom
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    Video::swapBuffers();
  }

  std::string path(const char *name) const { return (folder / name).string(); }

  fs::path folder;
  GuiCanvas canvas;
};

TEST_F(ScreenShotTest, APngOfTheWindowWithTheTopRowFirst)
{
  drawHalves();
  call({"screenShot", path("shot.png"), "PNG"});
  GBitmap *shot = GBitmap::loadFile(path("shot.png").c_str());
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->getWidth(), 800u);
  EXPECT_EQ(shot->getHeight(), 600u);
  ColorI top, bottom;
  ASSERT_TRUE(shot->getColor(400, 10, top));
  ASSERT_TRUE(shot->getColor(400, 590, bottom));
  EXPECT_EQ(top.red, 255);
  EXPECT_EQ(top.blue, 0);
  EXPECT_EQ(bottom.red, 0);
  EXPECT_EQ(bottom.blue, 255);
  delete shot;
}

TEST_F(ScreenShotTest, OnlyTheExactFormatJpegWritesJpeg)
{
  drawHalves();
  call({"screenShot", path("a.jpg"), "JPEG"});
  call({"screenShot", path("b.img"), "jpeg"});
  call({"screenShot", path("c.img"), "BMP"});
  EXPECT_EQ(firstBytes(folder / "a.jpg", 2), kJpegStart);
  EXPECT_EQ(firstBytes(folder / "b.img", 4), kPngSignature);
  EXPECT_EQ(firstBytes(folder / "c.img", 4), kPngSignature);
  GBitmap *jpeg = GBitmap::loadFile(path("a.jpg").c_str());
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(jpeg->getWidth(), 800u);
  delete jpeg;
}

TEST_F(ScreenShotTest, AFileThatCannotBeOpenedIsReported)
{
  LineCapture lines;
  const std::string missing = path("no/such/folder/x.png");
  call({"screenShot", missing, "PNG"});
  EXPECT_TRUE(lines.contains("Failed to open file '" + missing + "'."));
}

// The camera of the controlled object, looking along y with a 90-degree FOV.
struct PanoramaCamera : GameConnection {
  ShapeBase object;
  ShapeBase *getControlObject() override { return &object; }
  bool getControlCameraTransform(F32, MatrixF *out) override
  {
    out->identity();
    return true;
  }
  bool getControlCameraFov(F32 *out) override
  {
    *out = 90.0f;
    return true;
  }
};

TEST_F(ScreenShotTest, APanoramaKeepsItsCountApartFromItsFormat)
{
  PanoramaCamera camera;
  GameConnection::setConnectionToServer(&camera);
  drawHalves();

  call({"panoramaScreenShot", path("pan"), "JPEG", "3"});
  for (const char *name : {"pan-0.jpg", "pan-1.jpg", "pan-2.jpg"})
    EXPECT_EQ(firstBytes(folder / name, 2), kJpegStart) << name;
  EXPECT_FALSE(fs::exists(folder / "pan-3.jpg"));
  // Shots -1, 0 and 1 steps of 0.75 x the FOV: the camera keeps the last.
  Point3F forward;
  camera.object.getTransform().getColumn(1, forward);
  const F32 step = 0.75f * 3.14159265f / 2.0f;
  MatrixF last(true);
  last.set(EulerF(0.0f, 0.0f, step));
  Point3F expected;
  last.getColumn(1, expected);
  EXPECT_NEAR(forward.x, expected.x, 1e-4f);
  EXPECT_NEAR(forward.y, expected.y, 1e-4f);
  EXPECT_NEAR(std::fabs(forward.x), std::sin(step), 1e-4f);

  // The two-argument form with a numeric format: that many PNG shots.
  call({"panoramaScreenShot", path("old"), "2"});
  EXPECT_EQ(firstBytes(folder / "old-0.png", 4), kPngSignature);
  EXPECT_EQ(firstBytes(folder / "old-1.png", 4), kPngSignature);
  // No count at all: no shot.
  call({"panoramaScreenShot", path("none"), "PNG"});
  EXPECT_FALSE(fs::exists(folder / "none-0.png"));
}

TEST_F(ScreenShotTest, APanoramaWithoutACameraTakesNoShot)
{
  LineCapture lines;
  call({"panoramaScreenShot", path("pan"), "PNG", "2"});
  EXPECT_FALSE(fs::exists(folder / "pan-0.png"));
  EXPECT_TRUE(lines.mentions("panoramaScreenShot"));
}

// Screenshots and journals go through the rule of every script writer: a
// path out of the game and user data folders, stated or reached through a
// link inside the game folder, is refused with its message and nothing is
// written there.
TEST_F(ScreenShotTest, ShotsAndJournalsStayInsideTheGameAndUserDataFolders)
{
  PanoramaCamera camera;
  GameConnection::setConnectionToServer(&camera);
  GameInterface game;
  drawHalves();
  const fs::path outside = fs::temp_directory_path() / ("kv_outside_" + std::to_string(getpid()));
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, folder / "out");
  const std::string viaLink = path("out/x");
  const std::string above = "../kv_above_" + std::to_string(getpid());
  const std::string stated = (outside / "x").string();

  struct Case {
    std::vector<std::string> args;
    std::string refused; // the name in the message
    fs::path target;
  };
  const Case cases[] = {
      {{"screenShot", viaLink + ".png", "PNG"}, viaLink + ".png", outside / "x.png"},
      {{"screenShot", stated + ".png", "PNG"}, stated + ".png", outside / "x.png"},
      {{"screenShot", above + ".png", "PNG"}, above + ".png", fs::current_path().parent_path() / (above.substr(3) + ".png")},
      {{"panoramaScreenShot", viaLink, "PNG", "1"}, viaLink + "-0.png", outside / "x-0.png"},
      {{"panoramaScreenShot", stated, "JPEG", "1"}, stated + "-0.jpg", outside / "x-0.jpg"},
      {{"saveJournal", viaLink + ".jrn"}, viaLink + ".jrn", outside / "x.jrn"},
      {{"saveJournal", stated + ".jrn"}, stated + ".jrn", outside / "x.jrn"},
      {{"saveJournal", above + ".jrn"}, above + ".jrn", fs::current_path().parent_path() / (above.substr(3) + ".jrn")},
  };
  for (const Case &c : cases) {
    LineCapture lines;
    call(c.args);
    EXPECT_TRUE(lines.contains(c.args[0] + ": '" + c.refused + "' is outside the game and user data folders."))
        << c.args[0] << " " << c.args[1];
    EXPECT_FALSE(fs::exists(c.target)) << c.target;
  }
  GameInterface::getJournalStream().close();

  // Inside the folder all three still write.
  call({"screenShot", path("in.png"), "PNG"});
  call({"panoramaScreenShot", path("in"), "PNG", "1"});
  call({"saveJournal", path("in.jrn")});
  GameInterface::getJournalStream().close();
  EXPECT_EQ(firstBytes(folder / "in.png", 4), kPngSignature);
  EXPECT_EQ(firstBytes(folder / "in-0.png", 4), kPngSignature);
  EXPECT_TRUE(fs::exists(folder / "in.jrn"));
  fs::remove_all(outside);
}

} // namespace
