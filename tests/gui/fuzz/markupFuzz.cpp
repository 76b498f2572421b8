// Fuzz target over the rich-text mark-up: the text is laid out by a rich-text
// control of a width taken from the first byte, then every line and atom is
// checked to lie inside the text, and the text is stripped of its mark-up.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "dgl/gTexManager.h"
#include "gui/core/guiCanvas.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "platform/platformFont.h"

namespace {

// Keeps one console, canvas and rich-text control alive for the whole run: the first input builds
// them and later inputs reuse them. Each input resizes the control, replaces its text and forces a
// layout, so that no frame has to be drawn. A broken rule ends in abort(), which the fuzzer
// reports as a crash. Console output goes to a consumer that drops it.
void discardLine(ConsoleLogEntry::Level, const char *) {}

GuiMLTextCtrl *setUp()
{
  Con::init();
  ResManager::create();
  Sim::init();
  TextureManager::create();
  Con::addConsumer(discardLine);
  // Static, so that the exit handler below can use it without a capture. It is constructed before
  // that handler is registered and so is destroyed only after the handler has run.
  static const std::string fonts =
      (std::filesystem::temp_directory_path() / ("kv_markup_fuzz_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(fonts);
  Con::setVariable("$GUI::fontCacheDirectory", fonts.c_str());
  atexit(createFontShutdown);
  atexit([] { std::filesystem::remove_all(fonts); });
  Con::evaluate("new GuiControlProfile(GuiDefaultProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; };"
                "new GuiControlProfile(ScreenProfile) { modal = true; };"
                "new GuiControl(Screen) { Profile = \"ScreenProfile\"; Extent = \"800 600\";"
                "  new GuiMLTextCtrl(Rich) { Extent = \"200 20\"; }; };");
  GuiCanvas *canvas = new GuiCanvas;
  if (!canvas->registerObjectWithName("Canvas"))
    abort();
  Canvas = canvas;
  canvas->setContent(dynamic_cast<GuiControl *>(Sim::findObject("Screen")));
  GuiMLTextCtrl *rich = dynamic_cast<GuiMLTextCtrl *>(Sim::findObject("Rich"));
  // Stops at once when the control is absent or asleep, instead of fuzzing nothing.
  if (!rich || !rich->isAwake())
    abort();
  return rich;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static GuiMLTextCtrl *rich = setUp();
  // An empty input has no width byte; the upper limit bounds the work for one input.
  if (size == 0 || size > 8192)
    return 0;
  // Runs from 1 (byte 0) to 766 (byte 255), never 0.
  const S32 width = 1 + data[0] * 3;
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);

  rich->resize(rich->getPosition(), Point2I(width, 20));
  rich->setText(text.c_str(), U32(text.size()));
  rich->reflow();
  const U32 length = rich->getTextLength();
  for (const GuiMLTextCtrl::Line *line = rich->getLines(); line; line = line->next) {
    // Start is tested before the subtraction, which then can't wrap, as a sum of start and length
    // could. With length 10, a line at 8 may have 2 characters, not 3.
    if (line->textStart > length || line->len > length - line->textStart || line->height < 0)
      abort();
    for (const GuiMLTextCtrl::Atom *atom = line->atomList; atom; atom = atom->next)
      if (atom->textStart > length || atom->len > length - atom->textStart || atom->width < 0)
        abort();
  }

  std::string stripped = text;
  GuiMLTextCtrl::stripControlChars(stripped.data());
  // Stripping works in place and leaves the string's size as it was, so the result is measured up
  // to its first zero byte.
  if (std::string(stripped.c_str()).size() > text.size())
    abort();
  Con::clearLogBuffer();
  return 0;
}
