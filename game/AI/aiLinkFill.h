// Fills the game objects' entries the AI answers (paths and
// blocked cells on grid "land", the rescue, the cells a move leaves, the
// AI's part in straight moves).
// Runs at start-up; a test that emptied the slots calls it again.
#pragma once

namespace KVG {

void FillAILinks();

} // namespace KVG
