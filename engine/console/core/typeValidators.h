// Checks that run after a field is written, clamping the value and naming
// the object and field in a warning.
#pragma once

#include "platform/types.h"

class SimObject;

class TypeValidator {
public:
  // Index of the validated field in its class's field list; set when the
  // field is registered.
  S32 fieldIndex = -1;

  virtual ~TypeValidator() = default;
  // Warns "<class> - <object>(<id>) - invalid value for <field>: <message>".
  void consoleError(SimObject *object, const char *format, ...) __attribute__((format(printf, 3, 4)));
  virtual void validateType(SimObject *object, void *typePtr) = 0;
};

// Clamps a float field into [minV, maxV].
class FRangeValidator : public TypeValidator {
  F32 minV, maxV;

public:
  FRangeValidator(F32 minValue, F32 maxValue) : minV(minValue), maxV(maxValue) {}
  void validateType(SimObject *object, void *typePtr) override;
};

// Divides an integer field by the factor, then clamps it into [minV, maxV].
class IRangeValidatorScaled : public TypeValidator {
  S32 minV, maxV, factor;

public:
  IRangeValidatorScaled(S32 scaleFactor, S32 minValue, S32 maxValue)
      : minV(minValue), maxV(maxValue), factor(scaleFactor)
  {
  }
  void validateType(SimObject *object, void *typePtr) override;
};
