#include "gameBaseTestEnv.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "game/processList.h"

namespace {

class ProcessListTest : public GameSimTest {};

TEST_F(ProcessListTest, TickCountsFollowTheRoundingOfEachSide)
{
  struct Case {
    U32 elapsed;
    bool serverTicked;
    U32 serverTick;
    bool clientTicked;
    U32 clientTick;
    U32 clientDelta;
  } cases[] = {
      {31, false, 0, true, 32, 1},  // the client rounds up, the server down
      {1, true, 32, false, 32, 0},  // 32 reached on both
      {64, true, 96, true, 96, 0},  // two ticks each
      {5, false, 96, true, 128, 27},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_EQ(gServerProcessList.advanceServerTime(c.elapsed), c.serverTicked);
    EXPECT_EQ(gServerProcessList.getLastTick(), c.serverTick);
    EXPECT_EQ(gClientProcessList.advanceClientTime(c.elapsed), c.clientTicked);
    EXPECT_EQ(gClientProcessList.getLastTick(), c.clientTick);
    EXPECT_EQ(gClientProcessList.getLastDelta(), c.clientDelta);
  }
}

TEST_F(ProcessListTest, EveryServerObjectTicksOncePerBoundaryInListOrder)
{
  ShapeBaseData *data = makeDataBlock("TickData");
  TickObject *a = makeObject("a", data);
  TickObject *b = makeObject("b", data);
  gServerProcessList.advanceServerTime(64);
  EXPECT_EQ(a->ticks, 2u);
  EXPECT_EQ(b->ticks, 2u);
  EXPECT_EQ(TickObject::order, (std::vector<std::string>{"a", "b", "a", "b"}));
  a->setProcessTick(false);
  gServerProcessList.advanceServerTime(32);
  EXPECT_EQ(a->ticks, 2u);
  EXPECT_EQ(b->ticks, 3u);
}

TEST_F(ProcessListTest, ProcessAfterChainsAreOrderedDeepestFirst)
{
  ShapeBaseData *data = makeDataBlock("TickData");
  TickObject *z = makeObject("z", data);
  TickObject *y = makeObject("y", data);
  TickObject *x = makeObject("x", data);
  z->processAfter(y);
  y->processAfter(x);
  EXPECT_TRUE(gServerProcessList.isDirty());
  gServerProcessList.advanceServerTime(32);
  EXPECT_FALSE(gServerProcessList.isDirty());
  EXPECT_EQ(TickObject::order, (std::vector<std::string>{"x", "y", "z"}));

  // Two objects never wait on each other: the newer link wins.
  x->processAfter(z);
  EXPECT_EQ(z->getProcessAfter(), y);
  y->processAfter(z);
  EXPECT_EQ(z->getProcessAfter(), nullptr);
  EXPECT_EQ(y->getProcessAfter(), z);
  // A cycle x -> z -> ... still ends; everything ticks once.
  TickObject::order.clear();
  gServerProcessList.advanceServerTime(32);
  EXPECT_EQ(TickObject::order.size(), 3u);
}

TEST_F(ProcessListTest, DeletionsAndCreationsDuringATick)
{
  ShapeBaseData *data = makeDataBlock("TickData");
  TickObject *a = makeObject("a", data);
  TickObject *b = makeObject("b", data);
  TickObject *c = makeObject("c", data);
  TickObject *d = makeObject("d", data);
  a->deleteSelfOnTick = true;
  b->deleteOnTick = c; // the next one in line
  d->spawnOnTick = true;
  gServerProcessList.advanceServerTime(32);
  EXPECT_EQ(TickObject::order, (std::vector<std::string>{"a", "b", "d"}));
  ASSERT_NE(d->spawned, nullptr);
  EXPECT_EQ(d->spawned->ticks, 0u); // first tick in the next one
  gServerProcessList.advanceServerTime(32);
  EXPECT_EQ(d->spawned->ticks, 1u);
  EXPECT_EQ(b->ticks, 2u);
}

// What members do to the list in their first tick, and the tick order of
// the first two ticks against a plain list that does the same: each member
// goes back to the list as it ticks, an added one goes to the end, one taken
// out before its turn does not tick.
struct Step {
  enum Kind { Delete, Spawn, Relink, Unlink } kind;
  char target; // the member acted on, or the spawned one's name
};
struct ListCase {
  const char *what;
  std::vector<std::pair<char, char>> afters; // first ticks after second
  std::map<char, std::vector<Step>> steps;
  bool reorderSecond = false; // the order rebuilt before the second tick
};

// The list as plain names.
struct ReferenceList {
  std::vector<char> list;
  std::map<char, char> after;
  std::vector<char> gone;

  static void erase(std::vector<char> &from, char name) { from.erase(std::remove(from.begin(), from.end(), name), from.end()); }
  bool alive(char name) const { return std::find(gone.begin(), gone.end(), name) == gone.end(); }

  void order()
  {
    std::vector<char> old = list, placed;
    list.clear();
    for (char object : old) {
      if (std::find(placed.begin(), placed.end(), object) != placed.end())
        continue;
      placed.push_back(object);
      std::vector<char> chain{object};
      for (char current = object; after.count(current) && alive(after[current]);) {
        const char next = after[current];
        if (std::find(placed.begin(), placed.end(), next) != placed.end())
          break;
        placed.push_back(next);
        erase(old, next);
        erase(list, next);
        chain.push_back(next);
        current = next;
      }
      list.insert(list.end(), chain.rbegin(), chain.rend());
    }
  }

  std::vector<char> tick(const std::map<char, std::vector<Step>> &steps)
  {
    std::vector<char> pending = list, ticked;
    list.clear();
    while (!pending.empty()) {
      const char object = pending.front();
      pending.erase(pending.begin());
      list.push_back(object);
      ticked.push_back(object);
      auto it = steps.find(object);
      for (const Step &step : it == steps.end() ? std::vector<Step>() : it->second) {
        if (step.kind == Step::Spawn) {
          list.push_back(step.target);
          continue;
        }
        erase(pending, step.target);
        erase(list, step.target);
        if (step.kind == Step::Relink)
          list.push_back(step.target);
        if (step.kind == Step::Delete)
          gone.push_back(step.target);
      }
    }
    return ticked;
  }
};

TEST_F(ProcessListTest, ChangesDuringATickKeepThePlainListsOrder)
{
  using S = Step;
  const ListCase cases[] = {
      {"the first deletes itself", {}, {{'a', {{S::Delete, 'a'}}}}},
      {"the last deletes itself", {}, {{'l', {{S::Delete, 'l'}}}}},
      // The walk looks at the members four and eight on before their turn.
      {"one deletes the ones four and eight on", {}, {{'b', {{S::Delete, 'f'}, {S::Delete, 'j'}}}}},
      {"one unlinks the one four on and deletes itself", {}, {{'g', {{S::Unlink, 'k'}, {S::Delete, 'g'}}}}},
      {"one deletes the next and a later one", {}, {{'b', {{S::Delete, 'c'}, {S::Delete, 'e'}}}}},
      {"one deletes earlier ones, then itself", {}, {{'d', {{S::Delete, 'a'}, {S::Delete, 'c'}, {S::Delete, 'd'}}}}},
      {"spawned ones go to the end as things stand", {}, {{'a', {{S::Spawn, 's'}}}, {'f', {{S::Spawn, 't'}}}}},
      {"one spawned and deleted in the same tick", {}, {{'b', {{S::Spawn, 's'}, {S::Delete, 's'}}}}},
      {"a spawned one deleted by a later member", {}, {{'a', {{S::Spawn, 's'}}}, {'c', {{S::Delete, 's'}}}}},
      {"relinked: itself, a pending one (not ticked) and a ticked one", {},
       {{'b', {{S::Relink, 'b'}, {S::Relink, 'd'}}}, {'e', {{S::Relink, 'a'}}}}},
      {"unlinked: a pending one and an earlier one", {}, {{'c', {{S::Unlink, 'e'}, {S::Unlink, 'a'}}}}},
      {"everything at once", {},
       {{'a', {{S::Spawn, 's'}, {S::Delete, 'b'}}},
        {'c', {{S::Relink, 's'}, {S::Delete, 'c'}}},
        {'d', {{S::Spawn, 't'}, {S::Unlink, 'f'}, {S::Relink, 'a'}}},
        {'e', {{S::Delete, 'd'}, {S::Delete, 'e'}}}}},
      {"a chain, and a member of it deletes itself", {{'b', 'e'}, {'e', 'd'}}, {{'d', {{S::Delete, 'd'}}}}},
      {"chains whose members delete and spawn", {{'a', 'f'}, {'c', 'b'}},
       {{'f', {{S::Delete, 'b'}}}, {'c', {{S::Spawn, 's'}, {S::Delete, 'a'}}}}},
      {"a cycle of three", {{'a', 'b'}, {'b', 'c'}, {'c', 'a'}}, {{'b', {{S::Spawn, 's'}}}}},
      {"an unlinked dependency joins again when the order is rebuilt", {{'a', 'e'}}, {{'b', {{S::Unlink, 'e'}}}}, true},
      {"a deleted dependency leaves the chain", {{'a', 'e'}, {'e', 'c'}}, {{'b', {{S::Delete, 'e'}}}}, true},
  };
  ShapeBaseData *data = makeDataBlock("TickData");
  for (const ListCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::map<char, TickObject *> objects;
    ReferenceList reference;
    for (char name : std::string("abcdefghijkl")) {
      objects[name] = makeObject(std::string(1, name).c_str(), data);
      reference.list.push_back(name);
    }
    for (auto [first, second] : c.afters) {
      objects[first]->processAfter(objects[second]);
      reference.after[first] = second;
    }
    reference.order();
    for (auto &[name, steps] : c.steps) {
      TickObject *object = objects[name];
      object->onTick = [this, object, steps = steps, &objects, data] {
        object->onTick = nullptr; // the first tick only
        for (const Step &step : steps) {
          if (step.kind == Step::Spawn) {
            objects[step.target] = makeObject(std::string(1, step.target).c_str(), data);
            continue;
          }
          TickObject *target = objects[step.target];
          if (step.kind == Step::Delete) {
            objects.erase(step.target);
            target->deleteObject();
          } else {
            target->plUnlink();
            if (step.kind == Step::Relink)
              gServerProcessList.addObject(target);
          }
        }
      };
    }
    auto names = [](const std::vector<char> &ticked) {
      std::vector<std::string> out;
      for (char name : ticked)
        out.push_back(std::string(1, name));
      return out;
    };
    for (int tick = 0; tick < 2; ++tick) {
      SCOPED_TRACE(tick);
      if (tick == 1 && c.reorderSecond) {
        gServerProcessList.markDirty();
        reference.order();
      }
      TickObject::order.clear();
      gServerProcessList.advanceServerTime(32);
      EXPECT_EQ(TickObject::order, names(reference.tick(tick == 0 ? c.steps : std::map<char, std::vector<Step>>())));
    }
    std::vector<std::string> listed;
    // Lower case, as the ticks record them.
    for (GameBase *object = gServerProcessList.getFirst(); object; object = gServerProcessList.getNext(object))
      listed.push_back(std::string(1, char(std::tolower(static_cast<unsigned char>(object->getName()[0])))));
    EXPECT_EQ(listed, names(reference.list));
    for (auto &[name, object] : objects)
      object->deleteObject();
  }
}

// The client's frame walk takes each member's successor before its frame: a
// deleted later member is passed over, one added goes at the end and has its
// frame in the same walk unless the walk has already ended, and deleting the
// next member ends the walk.
TEST_F(ProcessListTest, TheFrameWalkPassesOverTheDeletedAndReachesTheAdded)
{
  ShapeBaseData *data = makeDataBlock("TickData");
  std::map<std::string, TickObject *> objects;
  auto add = [&](const char *name) {
    TickObject *object = makeObject(name, data);
    object->plUnlink(); // from the server list
    gClientProcessList.addObject(object);
    objects[name] = object;
  };
  auto remove = [&](const char *name) {
    TickObject *object = objects[name];
    objects.erase(name);
    object->deleteObject();
  };
  auto framed = [&] {
    std::vector<std::string> out;
    for (auto &[name, object] : objects) {
      if (object->frameTime > 0.0f)
        out.push_back(name);
      object->frameTime = 0.0f;
    }
    return out;
  };
  for (const char *name : {"a", "b", "c", "d", "e", "f"})
    add(name);
  objects["a"]->onFrame = [&] { objects["a"]->onFrame = nullptr, remove("c"); };
  objects["b"]->onFrame = [&] {
    objects["b"]->onFrame = nullptr;
    add("g");
    // The last one adds after the walk has taken its (missing) successor.
    objects["g"]->onFrame = [&] { objects["g"]->onFrame = nullptr, add("h"); };
  };
  gClientProcessList.advanceClientTime(16);
  EXPECT_EQ(framed(), (std::vector<std::string>{"a", "b", "d", "e", "f", "g"}));
  EXPECT_EQ(objects.count("h"), 1u);

  objects["d"]->onFrame = [&] { objects["d"]->onFrame = nullptr, remove("e"); };
  gClientProcessList.advanceClientTime(16);
  EXPECT_EQ(framed(), (std::vector<std::string>{"a", "b", "d"}));
  gClientProcessList.advanceClientTime(16);
  EXPECT_EQ(framed(), (std::vector<std::string>{"a", "b", "d", "f", "g", "h"}));
  for (auto &[name, object] : objects)
    object->deleteObject();
}

TEST_F(ProcessListTest, ServerCreditsEveryClientPerTick)
{
  ShapeBaseData *data = makeDataBlock("TickData");
  GameConnection *client = connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  ASSERT_NE(server, nullptr);
  TickObject *player = makeObject("player", data);
  server->setControlObject(player);
  // A controlled object without queued moves does not tick.
  gServerProcessList.advanceServerTime(64);
  EXPECT_EQ(player->ticks, 0u);
  EXPECT_EQ(server->getMoveCredit(), 30u);
  client->deleteObject();
}

TEST_F(ProcessListTest, ABackloggedClientFreezesItsObjects)
{
  ShapeBaseData *data = makeDataBlock("TickData");
  GameConnection *client = connectLocal();
  TickObject *ghostLike = makeObject("local", data);
  for (U32 i = 0; i < GameConnection::MaxBacklog; ++i)
    client->pushMove(Move());
  client->clearMoves(GameConnection::MaxBacklog); // all run locally
  ASSERT_TRUE(client->isMoveListFull());
  // Server objects are not on the client list; check the clock and the frame.
  EXPECT_FALSE(gClientProcessList.advanceClientTime(64));
  EXPECT_EQ(gClientProcessList.getLastTick(), 64u);
  EXPECT_EQ(ghostLike->frameTime, 0.0f);
  client->deleteObject();
}

} // namespace
