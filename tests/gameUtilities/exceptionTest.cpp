/*
 * Checks the exception records and the validation helpers that throw them. Records are thrown as
 * pointers, and each rethrow wraps the caught record in a new one, so the chain runs from the
 * outermost caller down to the place of the error. Whoever catches the outermost record owns the
 * chain and deletes it once.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/Utilities/Exception.h"

using KVG::Exception;

namespace {

[[noreturn]] void F() { KVG_THROW("F", "it broke", 15); }

[[noreturn]] void G()
{
  try {
    F();
  } catch (Exception *e) {
    // The new record takes over e, so e must not be deleted here.
    KVG_RETHROW("G", e);
  }
}

[[noreturn]] void H()
{
  try {
    G();
  } catch (Exception *e) {
    KVG_RETHROW("H", e);
  }
}

} // namespace

TEST(Exception, WrappingBuildsTheCallChain)
{
  try {
    H();
  } catch (Exception *e) {
    EXPECT_STREQ(e->GetCallStack().CStr(), "H->G->F");
    EXPECT_STREQ(e->GetFunction().CStr(), "H");
    // A wrapper has no line or message of its own, hence -1 and an empty text, but it carries the
    // code of the record it wraps, here 15.
    EXPECT_EQ(e->GetLine(), -1);
    EXPECT_STREQ(e->GetMessage().CStr(), "");
    EXPECT_EQ(e->GetCode(), 15);
    EXPECT_STREQ(e->GetInnermostFunction().CStr(), "F");
    EXPECT_STREQ(e->GetInnermostMessage().CStr(), "it broke");
    EXPECT_GT(e->GetInnermostLine(), 0);
    EXPECT_TRUE(e->GetInnermostFile().EndsWith("exceptionTest.cpp"));
    EXPECT_TRUE(e->GetFile().EndsWith("exceptionTest.cpp"));
    ASSERT_NE(e->GetInner(), nullptr);
    // The chain is H, G, F, and F wraps nothing.
    EXPECT_EQ(e->GetInner()->GetInner()->GetInner(), nullptr);
    delete e; // deletes the chain
    return;
  }
  FAIL() << "nothing thrown";
}

TEST(Exception, SingleRecordIsItsOwnInnermost)
{
  Exception *e = KVG::NewException("KVG::X::Y", "x.cpp", 12, "message", 3);
  EXPECT_STREQ(e->GetCallStack().CStr(), "KVG::X::Y");
  EXPECT_EQ(e->GetInnermostLine(), 12);
  EXPECT_STREQ(e->GetInnermostFile().CStr(), "x.cpp");
  Exception *w = KVG::NewWrappedException("KVG::Z", "z.cpp", e);
  EXPECT_EQ(w->GetCode(), 3);
  EXPECT_EQ(w->GetInner(), e);
  // Frees e as well, so deleting e separately would free it twice.
  delete w;
}

// With bounds 0 and 11, 10 passes and 11 throws. Equal bounds leave no valid value, so {5, 5, 5}
// throws. The upper bound comes before the lower one in the arguments.
TEST(Exception, ValidateIntAcceptsLowerUpToUpperExclusive)
{
  struct Case {
    S32 value, upper, lower;
    bool throws;
  } cases[] = {{11, 11, 0, true}, {0, 11, 0, false}, {10, 11, 0, false}, {-1, 11, 0, true}, {5, 5, 5, true}};
  for (const Case &c : cases) {
    try {
      KVG::ValidateInt(c.value, c.upper, c.lower);
      EXPECT_FALSE(c.throws) << c.value;
    } catch (Exception *e) {
      EXPECT_TRUE(c.throws) << c.value;
      EXPECT_STREQ(e->GetMessage().CStr(), "Out of bounds integer");
      EXPECT_STREQ(e->GetFunction().CStr(), "KVG::ValidateInt");
      EXPECT_EQ(e->GetCode(), 1);
      delete e;
    }
  }
  try {
    KVG::ValidateInt(3, 2, 0, "index too large");
    FAIL();
  } catch (Exception *e) {
    EXPECT_STREQ(e->GetMessage().CStr(), "index too large");
    delete e;
  }
}

TEST(Exception, ValidatePointerRejectsNull)
{
  int x = 0;
  EXPECT_NO_THROW(KVG::ValidatePointer(&x));
  // The cast gives both list items the same type, without which the list does not compile. A null
  // message selects the default text.
  for (const char *message : {static_cast<const char *>(nullptr), "no object"}) {
    try {
      KVG::ValidatePointer(nullptr, message);
      FAIL();
    } catch (Exception *e) {
      EXPECT_STREQ(e->GetMessage().CStr(), message ? message : "NULL pointer");
      EXPECT_STREQ(e->GetFunction().CStr(), "KVG::ValidatePointer");
      EXPECT_EQ(e->GetCode(), 2);
      delete e;
    }
  }
}
