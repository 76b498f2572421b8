// The tech tree: graphs whose vertices are building data block names and
// whose edges run from a prerequisite to what it unlocks.
//
// KVG::KVTechManager (script class "KVTechManager") builds, per network
// connection, one KVG::KVTech holding one KVG::KVTechTree per tree graph of
// its settings lists. A tree's update gives each vertex a state: 2 built
// (the building stands), 1 available (every parent stands), 0 unavailable.
// Graphs are shared between techs; each is deleted by the builder that
// made it, together with its graph-manager entry.
//
// Records (little-endian, in the saved game where the scripts call
// saveToFile): per tech in ascending connection id the number of trees and
// per tree a byte (1 and the tree record when it exists, else 0); a tree
// record is the vertex count and each vertex's state.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "console/sim/simBase.h"
#include "game/Utilities/graph.h"

class NetConnection;

namespace KVG {

class FileStream;
class XMLElement;

class KVTechVertex {
public:
  enum { Unavail = 0, Avail = 1, Built = 2, Count = 3, Invalid = 4 };
  KVTechVertex() = default;
  KVTechVertex(const KVTechVertex &other) = default;
  virtual ~KVTechVertex() = default;
  void ReadXML(const XMLElement *element);

  S32 state = Invalid;
  StringTableEntry name = nullptr;
};

typedef Graph<KVTechVertex, DefBundle> TechGraph;
template <> inline const char *GraphVertexClassName<KVTechVertex>() { return "KVG::KVTechVertex"; }

// What the tech tree asks of the world; unset hooks answer "nothing".
struct TechWorldHooks {
  // A server building of the player's team in production whose data block
  // has that name (letter case ignored).
  bool (*isBuildingStanding)(const char *name) = nullptr;
  // The upgrade target of the name in the upgrade table of its own data
  // block for the upgrade index, or null.
  const char *(*upgradeTarget)(const char *name, S32 upgradeIndex) = nullptr;
};
void SetTechWorldHooks(const TechWorldHooks &hooks);
S32 GetBuildingUpgradeIndex();

// Whether the building, or what its upgrade chain leads to, stands; a
// chain that comes back to a name it has passed ends with false.
bool IsBuildingPresent(const char *name);

class KVTechTree : public SimObject {
  typedef SimObject Parent;

public:
  DECLARE_CONOBJECT(KVTechTree);
  bool onAdd() override;
  void onRemove() override;
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);

  void SetGraph(U32 id) { mGraphId = id; }
  U32 GetGraphId() const { return mGraphId; }
  TechGraph *GetGraph() const;
  KVTechVertex *FindVertex(const char *name) const;
  void UpdateTree(NetConnection *connection);
  bool IsUnblocked(const char *name) const;

private:
  U32 mGraphId = 0;
};

class KVTech : public SimObject {
  typedef SimObject Parent;

public:
  DECLARE_CONOBJECT(KVTech);
  bool onAdd() override;
  void onRemove() override;
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);

  void AddTree(KVTechTree *tree) { mTrees.push_back(tree->getId()); }
  KVTechTree *FindTree(const char *name) const;
  void UpdateTrees(NetConnection *connection);
  const std::vector<SimObjectId> &GetTrees() const { return mTrees; }

private:
  std::vector<SimObjectId> mTrees;
};

class KVTechBuilder {
public:
  KVTechBuilder() = default;
  // Deletes the graphs this builder made (and drops their ids).
  virtual ~KVTechBuilder();
  KVTechBuilder(const KVTechBuilder &) = delete;
  KVTechBuilder &operator=(const KVTechBuilder &) = delete;

  KVTech *BuildTech(const std::vector<std::string> &treeLists, NetConnection *connection);
  KVTechTree *BuildTree(const XMLElement *element, NetConnection *connection);
  // The graph of the element: one the graph manager holds under its name,
  // else a new one; null when it cannot be had.
  TechGraph *BuildGraph(const XMLElement *element);
  void ReleaseGraphs();
  const std::set<U32> &GetUsedGraphs() const { return mUsed; }

private:
  std::set<U32> mUsed;
  std::set<U32> mMade;
};

class KVTechManager : public SimObject {
  typedef SimObject Parent;

public:
  KVTechManager();
  ~KVTechManager() override;
  DECLARE_CONOBJECT(KVTechManager);
  static void initPersistFields();
  bool onAdd() override;
  void onRemove() override;
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);

  void AddTreeList(const char *path);
  KVTech *BuildTech(NetConnection *connection);
  KVTech *FindTech(NetConnection *connection) const;
  void ClearTech(NetConnection *connection);
  KVTechBuilder *GetBuilder() const { return mBuilder; }

private:
  std::vector<std::string> mTreeLists;
  KVTechBuilder *mBuilder = nullptr;
  std::map<SimObjectId, KVTech *> *mTechs = nullptr;
};

} // namespace KVG
