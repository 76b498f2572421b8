#include "game/AI/aiStimulusList.h"

namespace KVG {

AIStimulusList::~AIStimulusList() = default;

void AIStimulusList::Update(F32) {}

} // namespace KVG
