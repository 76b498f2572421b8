// SimObject fields: member fields through the class's field list and console
// types, dynamic fields in the object's field dictionary.
#include "console/core/consoleTypes.h"
#include "console/sim/simFieldDictionary.h"
#include "console/sim/simObject.h"
#include "console/core/typeValidators.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "platform/platform.h"

#include <typeinfo>

namespace {
// Longest joined name and index text that joinedKey can build; its buffer adds one byte for the
// terminator.
const U32 kMaxFieldNameLength = 255;
// Size of both the scratch space for prepData and the copy for setDataFn, so a setter sees at most
// 2047 characters and a terminator.
const U32 kPrepBufferSize = 2048;

// Such entries share the field list with real members and hold no value to read or write. The code
// below tests for them before it uses a field's offset.
bool isMarkerOrDeprecated(const AbstractClassRep::Field *field)
{
  return field->type == AbstractClassRep::StartGroupFieldType || field->type == AbstractClassRep::EndGroupFieldType ||
         field->type == AbstractClassRep::DeprecatedFieldType;
}

// Joins name and index with nothing between: "pos" with "3" becomes "pos3", the same key as a
// plain field of that name. The key has to outlive the local buffer, hence the insert into the
// string table.
[[gnu::noinline]] StringTableEntry joinedKey(StringTableEntry slotName, const char *array)
{
  char buffer[kMaxFieldNameLength + 1];
  dSprintf(buffer, sizeof(buffer), "%s%s", slotName, array);
  return StringTable->insert(buffer);
}

// The dynamic field key: the name, or the name joined with the index text.
StringTableEntry dynamicKey(StringTableEntry slotName, const char *array)
{
  return array ? joinedKey(slotName, array) : slotName;
}

// The results of AbstractClassRep::findField, most of them misses (a dynamic
// field's name), by the object's type (which fixes its class) and name, each
// kept with the field list it was found in; a list that has since changed
// size or storage asks again.
struct FieldLookup {
  // Null in a fresh entry, which the address of a real type never equals, so an unused slot cannot
  // match.
  const std::type_info *type = nullptr;
  StringTableEntry name = nullptr;
  // Null when the object has no class rep; the stored miss then holds without a list to compare.
  const AbstractClassRep *rep = nullptr;
  const AbstractClassRep::Field *list = nullptr;
  S32 count = 0;
  const AbstractClassRep::Field *field = nullptr;
};
// Six bits give 64 slots. Two pairs of type and name that fall on the same slot replace each
// other, which costs a new search but no wrong answer, since holds compares both.
const U32 kFieldLookupBits = 6;
// Fields are read and written on the main thread only.
FieldLookup gFieldLookups[1u << kFieldLookupBits];

inline FieldLookup &fieldLookupOf(const std::type_info *type, StringTableEntry name)
{
  // The multiplication carries differences in the low pointer bits to the top, and the shift by 64
  // - 6 = 58 keeps the top six bits, an index from 0 to 63.
  const U64 key = static_cast<U64>(reinterpret_cast<uintptr_t>(type) ^ reinterpret_cast<uintptr_t>(name));
  return gFieldLookups[(key * 0x9E3779B97F4A7C15ull) >> (64 - kFieldLookupBits)];
}

inline bool holds(const FieldLookup &entry, const std::type_info *type, StringTableEntry name)
{
  // The name is compared by address, so callers must pass a string table entry; the same text held
  // elsewhere would not match.
  return entry.type == type && entry.name == name &&
         (!entry.rep || (entry.list == entry.rep->mFieldList.address() && entry.count == entry.rep->mFieldList.size()));
}

// Overwrites the whole slot, also on a miss, where the null field is kept as the answer. The list
// address and count come from the rep that findField searches, so holds can notice a later change.
[[gnu::noinline]] const AbstractClassRep::Field *lookUpField(FieldLookup &entry, const std::type_info *type,
                                                             const SimObject *object, StringTableEntry name)
{
  const AbstractClassRep *rep = object->getClassRep();
  entry.type = type;
  entry.name = name;
  entry.rep = rep;
  entry.list = rep ? rep->mFieldList.address() : nullptr;
  entry.count = rep ? rep->mFieldList.size() : 0;
  entry.field = rep ? rep->findField(name) : nullptr;
  return entry.field;
}

// The member field of that name in the object's class, or null.
inline const AbstractClassRep::Field *memberField(const SimObject *object, StringTableEntry name)
{
  const std::type_info *type = &typeid(*object);
  FieldLookup &entry = fieldLookupOf(type, name);
  return holds(entry, type, name) ? entry.field : lookUpField(entry, type, object, name);
}

// Whether the object's class is known to have no member field of that name.
inline bool knownNoMemberField(const SimObject *object, StringTableEntry name)
{
  // Only looks and never searches: a slot held by another pair answers false, and the caller falls
  // back to the full path, where memberField fills the slot.
  const std::type_info *type = &typeid(*object);
  const FieldLookup &entry = fieldLookupOf(type, name);
  return holds(entry, type, name) && !entry.field;
}

// The member-field halves of getDataField and setDataField stay out of line,
// so the dynamic-field path does not pay for their frames.
[[gnu::noinline]] const char *readMemberField(SimObject *obj, const AbstractClassRep::Field *field, const char *array)
{
  // Stays -1 when the request cannot be met. With three elements, "2" reads the last one, while
  // "3" or a null array gives empty text.
  S32 index = -1;
  if (!array) {
    if (field->elementCount == 1)
      index = 0;
  } else {
    S32 requested = dAtoi(array);
    if (requested >= 0 && requested < field->elementCount)
      index = requested;
  }
  if (index < 0 || isMarkerOrDeprecated(field))
    return "";
  const char *text =
      Con::getData(field->type, reinterpret_cast<char *>(obj) + field->offset, index, field->table, field->flag);
  // getDataFn receives the converted text and its result replaces it.
  return field->getDataFn ? field->getDataFn(obj, text) : text;
}

[[gnu::noinline]] void writeMemberField(SimObject *obj, const AbstractClassRep::Field *field,
                                        StringTableEntry slotName, const char *array, const char *value)
{
  if (isMarkerOrDeprecated(field))
    return;
  // A missing index means element 0 whatever the element count, while readMemberField accepts a
  // missing index only for fields of one element.
  S32 index = array ? dAtoi(array) : 0;
  void *base = reinterpret_cast<char *>(obj) + field->offset;
  if (index >= 0 && index < field->elementCount) {
    // Both blocks below are given back when the marker leaves scope, so the copy is good only
    // during the setDataFn call.
    FrameAllocatorMarker marker;
    const char *prepared = value;
    if (ConsoleBaseType *type = ConsoleBaseType::getTypeById(field->type)) {
      char *scratch = static_cast<char *>(FrameAllocator::alloc(kPrepBufferSize));
      prepared = type->prepData(value, scratch, kPrepBufferSize);
    }
    char *copy = static_cast<char *>(FrameAllocator::alloc(kPrepBufferSize));
    dMemset(copy, 0, kPrepBufferSize);
    // At most 2047 bytes are copied, so the last zeroed byte ends the text however long the value
    // is.
    dStrncpy(copy, prepared ? prepared : "", kPrepBufferSize - 1);
    // setDataFn can stop the store by returning false. It sees the prepared copy, while setData
    // converts from the caller's text.
    if (!field->setDataFn || field->setDataFn(obj, copy))
      Con::setData(field->type, base, index, 1, &value, field->table, field->flag);
  }
  // The validator gets the field's address and not the text, so it has to run after the store.
  if (field->validator)
    field->validator->validateType(obj, base);
  obj->onStaticModified(slotName);
}
} // namespace

const char *SimObject::getDataField(StringTableEntry slotName, const char *array)
{
  if (mFlags & ModStaticFields) {
    // A member field hides a dynamic field of the same name, even when the member reads as empty
    // text.
    if (const AbstractClassRep::Field *field = memberField(this, slotName))
      return readMemberField(this, field, array);
  }
  if ((mFlags & ModDynamicFields) && mFieldDictionary) {
    if (const char *value = mFieldDictionary->getFieldValue(dynamicKey(slotName, array)))
      return value;
  }
  return "";
}

void SimObject::setDataField(StringTableEntry slotName, const char *array, const char *value)
{
  if (!value)
    value = "";
  if (mFlags & ModStaticFields) {
    if (const AbstractClassRep::Field *field = memberField(this, slotName)) {
      writeMemberField(this, field, slotName, array, value);
      // A name the class knows ends here even if nothing was stored, so it does not turn into a
      // dynamic field.
      return;
    }
  }
  if (mFlags & ModDynamicFields) {
    // The dictionary is made on the first dynamic write, so readers must expect null until then.
    if (!mFieldDictionary)
      mFieldDictionary = new SimFieldDictionary;
    mFieldDictionary->setFieldValue(dynamicKey(slotName, array), value);
  }
}

const char *getObjectField(SimObject *object, StringTableEntry slotName, const char *array)
{
  const U32 flags = object->getFlags();
  const SimFieldDictionary *dictionary = object->getFieldDictionary();
  // An index rules out the short way because the key must first be joined. A name not yet noted
  // goes through getDataField, which notes it for the next call when member fields are enabled.
  if (!array && dictionary && (flags & SimObject::ModDynamicFields) &&
      (!(flags & SimObject::ModStaticFields) || knownNoMemberField(object, slotName)))
    return dictionary->getFieldValue(slotName);
  return object->getDataField(slotName, array);
}

void setObjectField(SimObject *object, StringTableEntry slotName, const char *array, const char *value,
                    dsize_t length)
{
  // The dynamic field of a name already found to be no member field, with a
  // length that ends the text; all else goes the measured way, which also
  // notes the name.
  const U32 flags = object->getFlags();
  SimFieldDictionary *dictionary = object->getFieldDictionary();
  // The value must not be null and must be readable at value[length]. For "abc", length 3 finds
  // the terminator; length 2 finds "c" and takes the longer way, which gets no length.
  if (!array && dictionary && (flags & SimObject::ModDynamicFields) && !value[length] &&
      (!(flags & SimObject::ModStaticFields) || knownNoMemberField(object, slotName))) {
    dictionary->setFieldValue(slotName, value, length);
    return;
  }
  object->setDataField(slotName, array, value);
}

// Writes element 0 directly, without testing ModStaticFields and without setDataFn, the validator
// or onStaticModified, all of which setDataField honours.
bool SimObject::setStaticField(const char *slotName, const char *value)
{
  AbstractClassRep *rep = getClassRep();
  if (!slotName || !*slotName || !value || !rep)
    return false;
  const AbstractClassRep::Field *field = rep->findField(StringTable->insert(slotName));
  if (!field || isMarkerOrDeprecated(field))
    return false;
  Con::setData(field->type, reinterpret_cast<char *>(this) + field->offset, 0, 1, &value, field->table, field->flag);
  return true;
}

void SimObject::assignFieldsFrom(SimObject *other)
{
  if (!other)
    return;
  AbstractClassRep *rep = getClassRep();
  // The offsets fit both objects only when they share a class rep. Otherwise the member fields are
  // left alone and just the dynamic fields are taken over.
  if (rep && rep == other->getClassRep()) {
    for (const AbstractClassRep::Field &field : rep->mFieldList) {
      if (field.elementCount < 1 || isMarkerOrDeprecated(&field))
        continue;
      void *from = reinterpret_cast<char *>(other) + field.offset;
      void *to = reinterpret_cast<char *>(this) + field.offset;
      for (S32 j = 0; j < field.elementCount; ++j) {
        // Values travel as text, one element at a time, through the field type's own conversions;
        // setDataFn and validators are not called.
        const char *text = Con::getData(field.type, from, j, field.table, field.flag);
        if (text)
          Con::setData(field.type, to, j, 1, &text, field.table, field.flag);
      }
    }
  }
  if (other->mFieldDictionary) {
    if (!mFieldDictionary)
      mFieldDictionary = new SimFieldDictionary;
    mFieldDictionary->assignFrom(other->mFieldDictionary);
  }
}

U32 SimObject::countDynamicFields() const { return mFieldDictionary ? mFieldDictionary->getCount() : 0; }

// Counts along the dictionary's iteration order, so an index may name another field after a
// change. "2" steps past two entries; null text and negative numbers select the first.
const char *SimObject::getDynamicFieldText(const char *indexText)
{
  S32 index = dAtoi(indexText ? indexText : "0");
  SimFieldDictionaryIterator it(mFieldDictionary);
  for (S32 i = 0; *it && i < index; ++i)
    it.advance();
  if (!*it) {
    Con::warnf("Invalid dynamic field index passed to SimObject::getDynamicField!");
    return nullptr;
  }
  // Name, tab, value and terminator share these 256 bytes.
  const U32 size = 256;
  char *buffer = Con::getReturnBuffer(size);
  dSprintf(buffer, size, "%s\t%s", (*it)->slotName, (*it)->value);
  return buffer;
}
