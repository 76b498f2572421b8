// The residue manager: what lingers when an effect ends. A zodiac stays
// painted and a model stays for the residue lifetime, then both fade over
// the fade time; the manager redraws zodiac residues each frame, sets the
// fade of object residues and deletes their objects at the end. One, on the
// client, made by vfx::init and processed first on the client list.
#pragma once

#include <memory>
#include <vector>

#include "game/gameBase.h"
#include "math/mColor.h"

class vfxZodiacData;

class vfxResidueMgr : public GameBase {
  typedef GameBase Parent;

public:
  enum { Limit = 256, BlockSize = 256 };
  enum Kind : U32 { ZodiacResidue = 0, ObjectResidue = 1 };

  struct Residue {
    U32 kind;
    void *subject;
    Point3F centre;
    F32 radius;
    ColorI color;
    F32 angle;
    U32 fadeStart;
    U32 end;
    F32 fade;
    Residue *nextFree;
  };

  vfxResidueMgr();
  ~vfxResidueMgr() override;
  DECLARE_CONOBJECT(vfxResidueMgr);

  void addZodiacResidue(F32 lifetime, F32 fadeTime, vfxZodiacData *zodiac, F32 x, F32 y, F32 z, F32 radius,
                        const ColorF &color, F32 angle);
  // The manager owns the object from now on and deletes it at the end.
  void addObjectResidue(F32 lifetime, F32 fadeTime, GameBase *object);
  void advanceTime(F32 dt) override;
  void onDeleteNotify(SimObject *object) override;

  U32 getCount() const { return U32(mList.size()); }
  const Residue &getResidue(U32 i) const { return *mList[i]; }
  // Without a scene graph (tests) the client scene steps do nothing.
  void addToClientScene();
  void removeFromClientScene();

private:
  Residue *allocResidue();
  void freeResidue(Residue *r);
  void add(Residue *r);
  void expire();
  void apply(Residue &r);
  static SimObject *subjectObject(const Residue &r);
  // Drops the watch on the subject; an object residue's object is deleted.
  void release(Residue &r);

  std::vector<Residue *> mList;
  std::vector<Residue *> mScratch;
  std::vector<std::unique_ptr<Residue[]>> mBlocks;
  Residue *mFree = nullptr;
  bool mNeedsSort = false;
};
