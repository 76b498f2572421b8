// GuiMLTextCtrl: the rich-text control. So far only the removal of its
// mark-up from a text.
#pragma once

class GuiMLTextCtrl {
public:
  // Removes, in place, every character below 32 and the tags that change
  // the look or the layout ("font:", "tag:", 6-digit "color:", "bitmap:",
  // "spush>", "spop>", "sbreak>", "just:...>", "a:", "/a>", the margins,
  // "clip:", "/clip>", "div:", "tab:") in their valid forms. Every other
  // tag ("br>", 8-digit colours, shadows, link colours, "bitmapk:") and
  // every invalid one stays as text.
  static void stripControlChars(char *text);
};
