/*
 * Parses the combat bonus text of an image data block into pairs of attribute index and bonus
 * value. The text is the only state kept: a validator checks its indices when script sets the
 * field, and GetBonusPairs splits it again on each call. Validation reports without altering the
 * text, so the returned pairs may hold an index outside the range.
 */
#include "game/Components/imagePropData.h"

#include <cstdlib>
#include <string>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "core/stringTable.h"

namespace KVG {

namespace {

// The working copy holds the first 511 characters.
std::vector<std::string> words(const char *text)
{
  std::vector<std::string> out;
  if (!text)
    return out;
  const std::string head(text, strnlen(text, 511));
  size_t at = 0;
  while (at < head.size()) {
    const size_t start = head.find_first_not_of(" \t\n\r", at);
    if (start == std::string::npos)
      break;
    const size_t end = head.find_first_of(" \t\n\r", start);
    out.push_back(head.substr(start, end == std::string::npos ? std::string::npos : end - start));
    at = end == std::string::npos ? head.size() : end;
  }
  return out;
}

class CombatBonusValidator : public TypeValidator {
public:
  void validateType(SimObject *object, void *) override
  {
    if (ImagePropData *data = dynamic_cast<ImagePropData *>(object))
      data->ValidateCombatBonus();
  }
} gCombatBonusValidator;

} // namespace

IMPLEMENT_CO_DATABLOCK_V1(ImagePropData);

ImagePropData::ImagePropData() { mCombatBonus = StringTable->insert(""); }

void ImagePropData::initPersistFields()
{
  Parent::initPersistFields();
  addFieldWithValidator("combatbonus", TypeString, Offset(mCombatBonus, ImagePropData), &gCombatBonusValidator,
                        "Set the list of combat attribute and bonus value pairs");
}

void ImagePropData::ValidateCombatBonus()
{
  const std::vector<std::string> list = words(mCombatBonus);
  // Stepping by two skips the bonus values. The cast to U32 turns a negative index into a huge
  // number, so one comparison covers both ends: -1 becomes 4294967295, which is not below 5.
  for (size_t i = 0; i < list.size(); i += 2)
    if (U32(std::atoi(list[i].c_str())) >= U32(COMBAT_BONUS_COUNT)) {
      Con::errorf("ImagePropData - Invalid combat attribute index");
      return;
    }
}

std::vector<std::pair<S32, F32>> ImagePropData::GetBonusPairs() const
{
  const std::vector<std::string> list = words(mCombatBonus);
  std::vector<std::pair<S32, F32>> pairs;
  for (size_t i = 0; i + 1 < list.size(); i += 2)
    pairs.emplace_back(std::atoi(list[i].c_str()), F32(std::atof(list[i + 1].c_str())));
  return pairs;
}

} // namespace KVG
