// Filing in the wrapping bin grid and box searches.
#include "sceneTestUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

namespace {

// Search callback. The key is the caller's own pointer, passed through the container unchanged,
// and here it is the vector that receives the hits.
void collect(SceneObject *object, void *key) { static_cast<std::vector<SceneObject *> *>(key)->push_back(object); }

// Keeps duplicates and the order of reporting, so tests can tell when an object was reported
// twice. The default mask has all type bits set.
std::vector<SceneObject *> find(const Box3F &box, U32 mask = ~0u)
{
  std::vector<SceneObject *> found;
  gServerContainer.findObjects(box, mask, collect, &found);
  return found;
}

// Walks the object's own chain of references. There is one for each bin the object is filed in, so
// an object in the overflow bin counts 1.
U32 refCount(const SceneObject *object)
{
  U32 count = 0;
  for (BinRef *ref = object->getBinRefHead(); ref; ref = ref->nextInObj)
    count++;
  return count;
}

} // namespace

// Sixteen columns of 64 units make up the 1024. The end is never below the start, so a range
// across the wrap runs past 15 and the real column is the number modulo 16: 1050 wraps to 26,
// column 0, given as 16. A span of 1024 or more covers 16 columns from where min falls, as with
// 500: 7 to 22.
TEST(ContainerBinRange, WrapsEvery1024Units)
{
  struct Case {
    F32 min, max;
    U32 start, end;
  } cases[] = {
    {-10.0f, -10.0f, 15, 15},   // wrap(-10) = 1014
    {1030.0f, 1030.0f, 0, 0},   // 1030 wraps to 6
    {192.0f, 255.0f, 3, 3},     // one column
    {-832.0f, -800.0f, 3, 3},   // the same column one wrap down
    {1000.0f, 1050.0f, 15, 16}, // crosses 1024: column 0 addressed as 16
    {0.0f, 1024.0f, 0, 15},     // all sixteen
    {63.0f, 64.0f, 0, 1},       // touching the border files both
    {500.0f, 3000.0f, 7, 22},   // all sixteen, starting where min falls
    {-0.001f, 0.0f, 15, 16},
  };
  for (const Case &c : cases) {
    U32 start, end;
    Container::getBinRange(c.min, c.max, start, end);
    EXPECT_EQ(start, c.start) << c.min << ".." << c.max;
    EXPECT_EQ(end, c.end) << c.min << ".." << c.max;
  }
}

// The exact columns are left open for these spans. What counts is that a loop from start to end
// begins inside the grid and stays short, whatever a NaN or infinity turns into.
TEST(ContainerBinRange, NonFiniteSpansStayInsideTheGrid)
{
  const F32 nan = std::numeric_limits<F32>::quiet_NaN(), inf = std::numeric_limits<F32>::infinity();
  const F32 spans[][2] = {{nan, nan}, {nan, 5.0f}, {-inf, inf}, {inf, inf}, {-inf, -inf}};
  for (const auto &span : spans) {
    U32 start, end;
    Container::getBinRange(span[0], span[1], start, end);
    EXPECT_LT(start, 16u);
    EXPECT_LE(end, start + 16);
  }
}

TEST_F(ContainerTest, FilesObjectsByTheBinsTheirBoxCovers)
{
  // References are columns times rows unless the object goes to the overflow bin. A half size of
  // 600 spans 1200 units, so it covers 16 columns, and -10 to 10 on y touches rows 15 and 16: 32
  // references. With global bounds the same box takes one, while the box that is long on y keeps
  // 32, so the columns decide there.
  struct Case {
    Box3F box;
    Point3F position;
    bool global;
    U32 refs;
    U32 minX, maxX, minY, maxY;
  } cases[] = {
    {TestBox::around(1, 1, 1), Point3F(10, 10, 0), false, 1, 0, 0, 0, 0},
    {TestBox::around(32, 32, 1), Point3F(64, 64, 0), false, 4, 0, 1, 0, 1},  // straddles a corner
    {TestBox::around(1, 1, 1), Point3F(-10, 1030, 0), false, 1, 15, 15, 0, 0},
    {TestBox::around(25, 1, 1), Point3F(1024, 10, 0), false, 2, 15, 16, 0, 0}, // across the wrap
    {TestBox::around(512, 512, 1), Point3F(512, 512, 0), false, 1, 0, 15, 0, 15}, // whole grid: overflow
    {TestBox::around(600, 10, 1), Point3F(0, 0, 0), false, 32, 6, 21, 15, 16},  // all columns, two rows
    {TestBox::around(600, 10, 1), Point3F(0, 0, 0), true, 1, 6, 21, 15, 16},    // global bounds: overflow
    {TestBox::around(10, 600, 1), Point3F(0, 0, 0), true, 32, 15, 16, 6, 21},   // global but few columns
  };
  for (const Case &c : cases) {
    TestBox *object = new TestBox(c.box, c.position);
    // Set before addObject, so the first filing already takes the flag into account.
    object->setGlobal(c.global);
    ASSERT_TRUE(object->registerObject());
    gServerContainer.addObject(object);
    U32 minX, maxX, minY, maxY;
    // The range is reported for overflow objects as well: the whole-grid box has a single
    // reference but still gives 0 to 15 on both axes.
    EXPECT_TRUE(object->getBinRange(minX, maxX, minY, maxY));
    EXPECT_EQ(refCount(object), c.refs);
    EXPECT_EQ(minX, c.minX);
    EXPECT_EQ(maxX, c.maxX);
    EXPECT_EQ(minY, c.minY);
    EXPECT_EQ(maxY, c.maxY);
    // Takes the object out of the container again, so each case starts from the same state.
    object->deleteObject();
  }
}

TEST_F(ContainerTest, BoxSearchReportsEachObjectOnceByWorldPosition)
{
  TestBox *straddling = add(TestBox::around(32, 32, 1), Point3F(64, 64, 0));
  TestBox *wrapped = add(TestBox::around(25, 1, 1), Point3F(1024, 10, 0));
  TestBox *huge = add(TestBox::around(2000, 2000, 1), Point3F(0, 0, 0));
  TestBox *far = add(TestBox::around(1, 1, 1), Point3F(10 + 1024, 10, 0)); // same bins as (10, 10)

  struct Case {
    Box3F box;
    std::set<SceneObject *> expect;
  } cases[] = {
    {Box3F(0, 0, -1, 128, 128, 1), {straddling, huge}},
    {Box3F(5, 5, -1, 15, 15, 1), {huge}},           // far lies 1024 away in the same bins
    {Box3F(1030, 5, -1, 1040, 15, 1), {far, wrapped, huge}},
    {Box3F(1045, 9, 0, 1050, 11, 0), {wrapped, huge}}, // faces touching count
    {Box3F(5000, 5000, 50, 5010, 5010, 60), {}},
    {Box3F(1500, 1500, -1, 1510, 1510, 1), {huge}},
  };
  for (const Case &c : cases) {
    // The straddling object is filed in four bins and the first query covers them all, so the
    // search meets it repeatedly and has to report it once. Comparing the set's size with the
    // vector's shows any repeat.
    std::vector<SceneObject *> found = find(c.box);
    std::set<SceneObject *> unique(found.begin(), found.end());
    EXPECT_EQ(unique.size(), found.size()) << "an object was reported twice";
    EXPECT_EQ(unique, c.expect) << c.box.min.x << " " << c.box.min.y;
  }
}

// The two searches leave out different objects. The box search skips hidden and unbinned ones but
// reports those with collision disabled, while findAllObjects does the opposite.
TEST_F(ContainerTest, BoxSearchFiltersByMaskMeshAndBinningType)
{
  TestBox *plain = add(TestBox::around(1, 1, 1), Point3F(0, 0, 0), 0x1);
  TestBox *other = add(TestBox::around(1, 1, 1), Point3F(0, 0, 0), 0x2);
  TestBox *hidden = add(TestBox::around(1, 1, 1), Point3F(0, 0, 0), 0x1);
  hidden->setMeshShown(false);
  TestBox *unbinned = add(TestBox::around(1, 1, 1), Point3F(0, 0, 0), 0x1 | Container::NoBinObjectType);
  TestBox *disabled = add(TestBox::around(1, 1, 1), Point3F(0, 0, 0), 0x1);
  disabled->disableCollision();

  const Box3F box(-2, -2, -2, 2, 2, 2);
  std::vector<SceneObject *> found = find(box, 0x1);
  EXPECT_EQ(std::set<SceneObject *>(found.begin(), found.end()), (std::set<SceneObject *>{plain, disabled}));
  found = find(box, 0x2);
  EXPECT_EQ(found, std::vector<SceneObject *>{other});

  std::vector<SceneObject *> all;
  gServerContainer.findAllObjects(0x1, collect, &all);
  EXPECT_EQ(std::set<SceneObject *>(all.begin(), all.end()), (std::set<SceneObject *>{plain, hidden, unbinned}));
}

// A search passes over bins and references without its types: a filed
// object's bits as it gains, loses and carries them to other bins decide.
TEST_F(ContainerTest, BoxSearchFollowsTypeBitsAFiledObjectGainsLosesAndCarries)
{
  // Twenty small boxes in a 5 by 4 pattern from 9,9 to 11,10.5. They share a bin with the object
  // under test and lack its extra bits, so that bin holds many references a search for 0x8 must
  // pass over.
  for (S32 i = 0; i < 20; i++)
    add(TestBox::around(0.2f, 0.2f, 0.2f), Point3F(F32(i % 5) * 0.5f + 9, F32(i / 5) * 0.5f + 9, 0), 0x1);
  TestBox *box = add(TestBox::around(1, 1, 1), Point3F(10, 10, 0), 0x1);
  // Far larger than the grid, so it is filed in the overflow bin. At a height of -100 it stays out
  // of the other two search boxes.
  TestBox *overflow = add(TestBox::around(5000, 5000, 1), Point3F(0, 0, -100), 0x1);
  const Box3F near(8, 8, -1, 12, 12, 1), far(138, 8, -1, 142, 12, 1), low(290, 290, -101, 310, 310, -99);
  EXPECT_TRUE(find(near, 0x8).empty());
  // The object is already filed, so the new bit has to reach its bin without the object being
  // added again.
  box->setMask(0x1 | 0x8);
  EXPECT_EQ(find(near, 0x8), std::vector<SceneObject *>{box});
  MatrixF mat(true);
  mat.setColumn(3, Point3F(140, 10, 0));
  // Moves from column 0 to column 2 (140 / 64). The bit has to arrive in the new bin, or the
  // search there would pass over the object.
  box->setTransform(mat);
  EXPECT_TRUE(find(near, 0x8).empty());
  EXPECT_EQ(find(far, 0x8), std::vector<SceneObject *>{box});
  box->setMask(0x1);
  EXPECT_TRUE(find(far, 0x8).empty());
  EXPECT_EQ(find(far, 0x1), std::vector<SceneObject *>{box});
  // The object has left this bin, so the twenty small boxes alone remain.
  EXPECT_EQ(find(near, 0x1).size(), 20u) << "the crowd";
  // The same gain and loss of a bit, now for the overflow bin.
  overflow->setMask(0x1 | 0x10);
  EXPECT_EQ(find(low, 0x10), std::vector<SceneObject *>{overflow});
  overflow->setMask(0x1);
  EXPECT_TRUE(find(low, 0x10).empty());
}

TEST_F(ContainerTest, MovedObjectsAreFoundWhereTheyAreNow)
{
  TestBox *object = add(TestBox::around(2, 2, 2), Point3F(10, 10, 0));
  // The stops are the next column, a negative position that wraps to bin 15 on both axes, one past
  // 1024 that wraps back to column 0, and the start again.
  const Point3F moves[] = {Point3F(70, 10, 0), Point3F(-10, -10, 0), Point3F(1030, 500, 0), Point3F(10, 10, 0)};
  Point3F previous(10, 10, 0);
  for (const Point3F &to : moves) {
    object->setPosition(to);
    // One unit more than the object's half size. The stops lie far enough apart that the box
    // around the previous one cannot touch the object at its new place.
    const Point3F e(3, 3, 3);
    EXPECT_EQ(find(Box3F(to - e, to + e)), std::vector<SceneObject *>{object}) << to.x << " " << to.y;
    EXPECT_TRUE(find(Box3F(previous - e, previous + e)).empty()) << previous.x << " " << previous.y;
    previous = to;
  }
}

TEST_F(ContainerTest, DestroyedObjectsLeaveEveryBin)
{
  // Covers 24 to 104 on both axes and so shares its four bins with the object deleted below. It
  // must survive the removal of its neighbour's references.
  TestBox *kept = add(TestBox::around(40, 40, 1), Point3F(64, 64, 0));
  // Deleted while still filed: its bins must not point at it afterwards.
  TestBox *doomed = new TestBox(TestBox::around(40, 40, 1), Point3F(64, 64, 0));
  ASSERT_TRUE(doomed->registerObject());
  gServerContainer.addObject(doomed);
  doomed->deleteObject();
  // Repeated so that anything one search leaves behind in the bins would show in the next.
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(find(Box3F(0, 0, -1, 128, 128, 1)), std::vector<SceneObject *>{kept});

  // A plain C++ delete of an unregistered object as well.
  TestBox *plain = new TestBox(TestBox::around(1, 1, 1), Point3F(5, 5, 0));
  gServerContainer.addObject(plain);
  // There is no deleteObject call here, so the destructor itself has to take the object out of the
  // container.
  delete plain;
  EXPECT_EQ(find(Box3F(0, 0, -1, 30, 30, 1)), std::vector<SceneObject *>{kept});
  // The container's object list is separate from the bins and must have dropped both deleted
  // objects too, leaving one entry with nothing after it.
  EXPECT_EQ(gServerContainer.getFirstObject(), kept);
  EXPECT_EQ(gServerContainer.getNextObject(kept), nullptr);
}

TEST_F(ContainerTest, UnsearchableBoxesFindNothing)
{
  // Large enough to overlap any sensible box near the origin, so an empty result means that the
  // search box was refused and not that nothing was there.
  add(TestBox::around(5000, 5000, 5000), Point3F(0, 0, 0));
  const F32 nan = std::numeric_limits<F32>::quiet_NaN(), inf = std::numeric_limits<F32>::infinity();
  const Box3F boxes[] = {
    Box3F(nan, 0, 0, 1, 1, 1), Box3F(0, 0, 0, 1, nan, 1), Box3F(-inf, -inf, -inf, inf, inf, inf),
    Box3F(1, 0, 0, 0, 1, 1), // inverted on x
    Box3F(0, 0, 5, 1, 1, -5), // inverted on z
  };
  for (const Box3F &box : boxes)
    EXPECT_TRUE(find(box).empty());
}

TEST_F(ContainerTest, ReferenceChunksGrowPastOneChunk)
{
  // Earlier cases may have left free references in the chunks there are:
  // objects of 4 x 4 bins each are added until one more chunk is needed.
  const U32 before = gServerContainer.getRefChunkCount();
  // Upper limit for the loop. At 4096 references a chunk and 16 or more for each object, 256
  // objects fill a chunk. With one chunk to begin with that allows 2 * 256 + 16 = 528 objects, so
  // the loop ends even if the count never grows.
  const int most = int(before + 1) * 4096 / 16 + 16;
  int added = 0;
  while (gServerContainer.getRefChunkCount() == before && added < most)
    add(TestBox::around(100, 100, 1), Point3F(F32(added++), 0, 0));
  EXPECT_GT(gServerContainer.getRefChunkCount(), before);
  // The objects stand one unit apart along x, and the box spans them all. Finding each once shows
  // that references from the old and new chunks work together.
  EXPECT_EQ(find(Box3F(-100, -1, -1, F32(added + 100), 1, 1)).size(), size_t(added));
}

// Random boxes and objects across the wrap: the bins give what a scan of
// every object gives.
TEST_F(ContainerTest, BoxSearchAgreesWithAScanOfEveryObject)
{
  // The fixed seed repeats the same layout on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  // Positions cover several wraps of the grid, so objects 1024 or 2048 apart share bins. Query
  // boxes reach up to 900 units either side of the centre, and the widest cover the whole grid.
  std::uniform_real_distribution<F32> place(-2500.0f, 2500.0f), size(0.0f, 300.0f);
  for (int i = 0; i < 400; i++)
    add(TestBox::around(size(random), size(random), size(random) * 0.1f), Point3F(place(random), place(random), 0));
  for (int q = 0; q < 200; q++) {
    const Point3F centre(place(random), place(random), 0.0f);
    const Point3F extent(size(random) * 3.0f, size(random) * 3.0f, 10.0f);
    const Box3F box(centre - extent, centre + extent);
    std::vector<SceneObject *> found = find(box);
    std::set<SceneObject *> expect;
    // The plain overlap test on world boxes is the reference result. It uses no bins and so cannot
    // share a filing mistake with the search.
    for (TestBox *object : mObjects) {
      if (object->getWorldBox().isOverlapped(box))
        expect.insert(object);
    }
    EXPECT_EQ(std::set<SceneObject *>(found.begin(), found.end()), expect);
    // The set comparison hides repeats, and the count catches them.
    EXPECT_EQ(found.size(), expect.size());
  }
}
