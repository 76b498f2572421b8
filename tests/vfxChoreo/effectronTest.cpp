// The effectron's server and client state machines, ghosted over the
// in-process connection, and a client that zones in late.
#include "vfxChoreoEnv.h"

#include "console/core/console.h"
#include "core/bitStream.h"
#include "game/processList.h"
#include "vfx/choreo/vfxEffectWrapper.h"
#include "vfx/choreo/vfxEffectron.h"
#include "vfx/choreo/vfxSelectron.h"
#include "vfx/vfx.h"

namespace {

// Steps effectrons through their states frame by frame, first on the server alone and then with a
// ghost on an in-process client. Script text declares the data blocks, a start call creates the
// effectron, and the tests poll its state while frames run. Effectrons remove themselves when
// finished, so most tests hold them through SimObjectPtr and read a null pointer as the end. The
// rest check the blocks' packed form, a damaged update, and the handover of blocks to a local
// client.
class VfxEffectron : public VfxSimTest {
protected:
  // Declares the zodiac, the wrapper and the effectron block in that order, since each names the
  // one before. The field strings are pasted in as they are and need their own semicolons. The
  // name "ServerFx" gives the blocks ServerFx and ServerFxEffect, while EZodiac is shared by all
  // callers.
  vfxEffectronData *data(const std::string &name, const std::string &fields, const std::string &effect)
  {
    eval("datablock vfxZodiacData(EZodiac) { radius = 1; };");
    eval("datablock vfxEffectWrapperData(" + name + "Effect) { effect = EZodiac; " + effect + " };");
    eval("datablock vfxEffectronData(" + name + ") { " + fields + " addEffect = " + name + "Effect; };");
    return dynamic_cast<vfxEffectronData *>(Sim::findObject(name.c_str()));
  }
  // The client's ghost of a server object, once it is there.
  vfxEffectron *ghostOf(GameConnection *client, vfxEffectron *server)
  {
    NetConnection *toClient = GameConnection::getLocalClientConnection();
    const S32 index = toClient ? toClient->getGhostIndex(server) : -1;
    // A negative index means that the object has no ghost on this connection yet. Null is returned
    // then, so callers can poll this with frameUntil.
    return index < 0 ? nullptr : dynamic_cast<vfxEffectron *>(client->resolveGhost(index));
  }
};

TEST_F(VfxEffectron, TheServerPlaysThroughItsStates)
{
  vfxEffectronData *d = data("ServerFx", "duration = 2; numLoops = 1;", "lifetime = 1;");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->effects.size(), 1u);
  SimObjectPtr<vfxEffectron> fx = vfxEffectron::start(d);
  ASSERT_TRUE(fx);
  // Starting only creates the effectron; it stays Inactive until a frame runs.
  EXPECT_EQ(fx->getState(), vfxEffectron::Inactive);
  ASSERT_TRUE(frameUntil([&] { return fx->getState() == vfxEffectron::Active; }));
  EXPECT_TRUE(fx->getMarks() & vfxEffectron::MarkActivate);
  ASSERT_TRUE(frameUntil([&] { return fx->getState() != vfxEffectron::Active; }));
  // The state changes at the first step beyond two seconds, so the overshoot stays below 0.033 s.
  // With 32 ms steps, for example, the 63rd lands on 2.016.
  EXPECT_GT(fx->getElapsed(), 2.0f);
  EXPECT_LT(fx->getElapsed(), 2.0f + 0.033f);
  // The server plays no zodiac (client only), so cleaning up ends at once.
  ASSERT_TRUE(frameUntil([&] { return fx->getState() == vfxEffectron::Done; }));
  EXPECT_TRUE(fx->getMarks() & vfxEffectron::MarkDeactivate);
  const F32 doneAt = fx->getElapsed();
  // Done is a state of a living object; the pointer turns null only when the object is removed
  // some time after.
  ASSERT_TRUE(frameUntil([&] { return !fx; }));
  (void)doneAt;
}

TEST_F(VfxEffectron, InterruptBeforeActivationStillActivatesFirst)
{
  // The duration -1 equals the script's INFINITE_TIME, so the run leaves Active because of the
  // mark and not because its time is up.
  vfxEffectronData *d = data("InterruptFx", "duration = -1;", "lifetime = 1;");
  SimObjectPtr<vfxEffectron> fx = vfxEffectron::start(d);
  // Posted before any frame has run, while the effectron is still Inactive. The mark is recorded
  // at once but acted on later.
  fx->postMark(4);
  EXPECT_TRUE(fx->getMarks() & vfxEffectron::MarkInterrupt);
  std::vector<U8> states;
  // Records a state only when it differs from the last one, so a state lasting many frames appears
  // once. The pointer is tested first on both lines because the effectron may vanish during a
  // frame.
  frameUntil([&] {
    if (fx && (states.empty() || states.back() != fx->getState()))
      states.push_back(fx->getState());
    return !fx || fx->getState() == vfxEffectron::Done;
  });
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states[0], vfxEffectron::Inactive);
  EXPECT_EQ(states[1], vfxEffectron::Active);
  EXPECT_EQ(states[2], vfxEffectron::CleaningUp);
}

// A callback that deletes its effectron: the effectron is gone once the
// callback returns and nothing more of it runs (the later event stays quiet).
TEST_F(VfxEffectron, ACallbackThatDeletesItsEffectronEndsIt)
{
  // Three moments of deletion are covered: an event delayed by 0.2 s, an event with no delay, and
  // the onActivate callback. In each case the Later event is due at 0.3 s, after the deletion, so
  // an echo of "later" would mean that the effectron kept running.
  eval("datablock vfxScriptEventData(KillEvent) { methodName = \"onKill\"; scriptData = \"x\"; };"
       "datablock vfxScriptEventData(LaterEvent) { methodName = \"onLater\"; scriptData = \"y\"; };"
       "datablock vfxEffectWrapperData(KillNow) { effect = KillEvent; lifetime = 0.5; };"
       "datablock vfxEffectWrapperData(KillLate) { effect = KillEvent; delay = 0.2; lifetime = 0.5; };"
       "datablock vfxEffectWrapperData(Later) { effect = LaterEvent; delay = 0.3; lifetime = 0.5; };"
       "datablock vfxEffectronData(EventKills) { duration = 3; addEffect = KillLate; addEffect = Later; };"
       "datablock vfxEffectronData(EventKillsAtOnce) { duration = 3; addEffect = KillNow; addEffect = Later; };"
       "datablock vfxEffectronData(ActivateKills) { duration = 3; addEffect = Later; };"
       "function EventKills::onKill(%this, %ch) { echo(\"kill\"); %ch.delete(); }"
       "function EventKillsAtOnce::onKill(%this, %ch) { echo(\"kill\"); %ch.delete(); }"
       "function ActivateKills::onActivate(%this, %fx) { echo(\"kill\"); %fx.delete(); }"
       "function EventKills::onLater(%this) { echo(\"later\"); }"
       "function EventKillsAtOnce::onLater(%this) { echo(\"later\"); }"
       "function ActivateKills::onLater(%this) { echo(\"later\"); }");
  for (const char *name : {"EventKills", "EventKillsAtOnce", "ActivateKills"}) {
    SCOPED_TRACE(name);
    Lines lines;
    SimObjectPtr<vfxEffectron> fx =
      vfxEffectron::start(dynamic_cast<vfxEffectronData *>(Sim::findObject(name)));
    ASSERT_TRUE(fx);
    ASSERT_TRUE(frameUntil([&] { return lines.contains("kill"); }, 32, 200));
    // The scripts echo "kill" before they call delete, so one more frame passes before the pointer
    // has to be null.
    frame(32);
    EXPECT_FALSE(fx) << "gone after the callback";
    // The result is ignored on purpose: running out of frames is the expected outcome, and the
    // next line decides.
    frameUntil([&] { return lines.contains("later"); }, 32, 30);
    EXPECT_FALSE(lines.contains("later")) << "nothing of it runs after the callback";
  }
}

// A script event bound to an object with no delay runs at the object, and
// an effectron holding one of the default lifetime ends once it has run.
TEST_F(VfxEffectron, AScriptEventRunsAtItsObjectAndThenIsDone)
{
  // WhereFx sets neither delay nor lifetime, so the defaults are what is tried here. Its
  // posConstraint "tgt" is just a name, which is tied to the Post object once the effectron
  // exists.
  eval("datablock vfxMooringData(PostData) { networking = 2; };"
       "new vfxMooring(Post) { dataBlock = PostData; position = \"5 6 7\"; };"
       "datablock vfxScriptEventData(WhereEvent) { methodName = \"onWhere\"; scriptData = \"w\"; };"
       "datablock vfxEffectWrapperData(WhereFx) { effect = WhereEvent; posConstraint = \"tgt\"; };"
       "datablock vfxEffectronData(Where) { duration = 1; addEffect = WhereFx; };"
       "function Where::onWhere(%this, %ch, %obj, %pos) { echo(\"at \" @ %pos); }"
       "function Where::onDeactivate(%this, %fx) { echo(\"deactivated\"); }");
  ASSERT_NE(Sim::findObject("Post"), nullptr);
  Lines lines;
  SimObjectPtr<vfxEffectron> fx = vfxEffectron::start(dynamic_cast<vfxEffectronData *>(Sim::findObject("Where")));
  ASSERT_TRUE(fx);
  // Bound after the start but before the first frame, so the target is in place when the event
  // fires. The name must equal the wrapper's posConstraint.
  ASSERT_TRUE(fx->addNamedConstraint("Post", "tgt"));
  ASSERT_TRUE(frameUntil([&] { return !lines.containing("at ").empty(); }, 32, 100));
  EXPECT_EQ(lines.containing("at ")[0], "at 5.000000 6.000000 7.000000");
  // Duration 1 s: deactivated soon after, and gone.
  EXPECT_TRUE(frameUntil([&] { return lines.contains("deactivated"); }, 32, 100));
  EXPECT_TRUE(frameUntil([&] { return !fx; }, 32, 200));
}

TEST_F(VfxEffectron, TheClientGhostPlaysTheClientEffects)
{
  GameConnection *client = connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  ASSERT_NE(server, nullptr);
  server->activateGhosting();
  vfx::syncToNewClient(server); // this client is zoned in from the start
  vfxEffectronData *d = data("ClientFx", "duration = 2; numLoops = 1;", "lifetime = 1.5;");
  SimObjectPtr<vfxEffectron> fx = vfxEffectron::start(d);
  vfxEffectron *ghost = nullptr;
  // The assignment inside the condition keeps the ghost that ends the wait, so it can be used
  // afterwards.
  ASSERT_TRUE(frameUntil([&] { return (ghost = ghostOf(client, fx)) != nullptr; }));
  EXPECT_EQ(ghost->getChoreographerId(), fx->getChoreographerId());
  // The ghost is registered on the client under the server's id, which lets client code find it by
  // that number.
  EXPECT_EQ(vfx::findClientChoreographer(fx->getChoreographerId()), ghost);
  ASSERT_TRUE(frameUntil([&] { return ghost->getState() == vfxEffectron::Active; }));
  ASSERT_NE(ghost->getPhrase(), nullptr);
  EXPECT_EQ(ghost->getPhrase()->getCurrent()->count(), 1u) << "the zodiac plays on the client";
  EXPECT_EQ(fx->getPhrase()->getCurrent()->count(), 0u) << "and not on the server";
  // The ghost is deleted during the frames below, so it is tracked by a pointer that turns null;
  // the raw one would dangle.
  SimObjectPtr<vfxEffectron> ghostPtr = ghost;
  // Accepts any state from CleaningUp on, or a ghost already gone, since the wait need not catch
  // one particular state.
  ASSERT_TRUE(frameUntil([&] { return !ghostPtr || ghostPtr->getState() >= vfxEffectron::CleaningUp; }));
  ASSERT_TRUE(frameUntil([&] { return !fx && !ghostPtr; }));
  EXPECT_EQ(vfx::findClientChoreographer(0), nullptr);
  client->deleteObject();
}

// One row for the late client test: whether the block plays for clients that join late, and the
// state the ghost must reach after zoning in.
struct LateCase {
  bool execOnNewClients;
  U8 finalState;
};
// Adds the LateCase parameter to the effectron fixture, so the data and ghostOf helpers work here
// too.
class VfxLateClient : public VfxEffectron, public ::testing::WithParamInterface<LateCase> {};

TEST_P(VfxLateClient, JoinsAtTheServersTimeAndPhase)
{
  // With numLoops at -1 the run goes on past its one second duration, which leaves the server
  // still playing at 3.2 s when the client joins.
  vfxEffectronData *d =
    data(GetParam().execOnNewClients ? "LateOn" : "LateOff", "duration = 1; numLoops = -1;", "lifetime = 0.9;");
  d->execOnNewClients = GetParam().execOnNewClients;
  SimObjectPtr<vfxEffectron> fx = vfxEffectron::start(d);
  // Puts the server 0.2 s into its fourth loop. The 0.001 allows for rounding in the summed frame
  // times.
  ASSERT_TRUE(frameUntil([&] { return fx->getElapsed() >= 3.2f - 0.001f; }));

  GameConnection *client = connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  server->activateGhosting();
  vfxEffectron *ghost = nullptr;
  ASSERT_TRUE(frameUntil([&] { return (ghost = ghostOf(client, fx)) != nullptr; }));
  SimObjectPtr<vfxEffectron> ghostPtr = ghost;
  // Unlike the test above, no syncToNewClient call has been made yet, so the ghost arrives and
  // waits in Late.
  ASSERT_TRUE(frameUntil([&] { return ghostPtr->getState() == vfxEffectron::Late; }, 32, 50));
  EXPECT_EQ(ghost->getPhrase(), nullptr) << "a late ghost plays nothing before it zones in";

  // This call is what releases the waiting ghost; the block's execOnNewClients then decides
  // between Active and Done.
  vfx::syncToNewClient(server);
  ASSERT_TRUE(frameUntil([&] { return ghostPtr->getState() != vfxEffectron::Late; }));
  EXPECT_EQ(ghostPtr->getState(), GetParam().finalState);
  if (GetParam().finalState == vfxEffectron::Active) {
    vfxPhrase *phrase = ghostPtr->getPhrase();
    ASSERT_NE(phrase, nullptr);
    // Whole loops counted, the effect at the position inside the loop; in
    // the last tenth of a loop (past its 0.9 s lifetime) none plays.
    const F32 serverAt = ghostPtr->getElapsed();
    // The cast drops the fraction: at 3.3 s the whole part is 3 and the position in the loop is
    // 0.3.
    const F32 inLoop = serverAt - F32(S32(serverAt));
    // Loops are counted from one, so 3.3 s is in loop 1 + 3 = 4.
    EXPECT_EQ(phrase->getLoopCount(), 1 + S32(serverAt));
    EXPECT_GE(serverAt, 3.2f);
    // Within 0.001 s of the 0.9 s lifetime neither branch checks anything, as rounding may put the
    // effect on either side of its end.
    if (inLoop > 0.9f + 1e-3f) {
      EXPECT_EQ(phrase->getCurrent()->count(), 0u) << serverAt;
    } else if (inLoop < 0.9f - 1e-3f) {
      ASSERT_EQ(phrase->getCurrent()->count(), 1u) << serverAt;
      // The effect is as old as the position in the loop, 0.3 s in the example, so it joins in
      // phase instead of starting from zero.
      EXPECT_NEAR(phrase->getCurrent()->at(0)->getElapsed(), inLoop, 1e-3f);
    }
  } else {
    // A ghost that may not play late goes to Done without getting a phrase.
    EXPECT_EQ(ghostPtr->getPhrase(), nullptr);
  }
  fx->deleteObject();
  client->deleteObject();
}
INSTANTIATE_TEST_SUITE_P(Cases, VfxLateClient,
                         ::testing::Values(LateCase{true, vfxEffectron::Active}, LateCase{false, vfxEffectron::Done}));

TEST_F(VfxEffectron, DataBlocksRoundTripThroughTheirWireForm)
{
  vfxEffectronData *d = data("WireFx", "duration = 2.5; numLoops = 3; execOnNewClients = true; ranking = 7;",
                             "lifetime = 1;");
  U8 buffer[1024];
  BitStream out(buffer, sizeof(buffer));
  d->packData(&out);
  vfxEffectronData copy;
  // A second stream over the same bytes reads from the beginning, whatever position the writer
  // reached.
  BitStream in(buffer, sizeof(buffer));
  copy.unpackData(&in);
  EXPECT_FALSE(in.getErrorFlag());
  EXPECT_FLOAT_EQ(copy.duration, 2.5f);
  EXPECT_EQ(copy.numLoops, 3);
  EXPECT_TRUE(copy.execOnNewClients);
  EXPECT_EQ(copy.ranking, 7);
  ASSERT_EQ(copy.effects.size(), 1u);
  // Unpacking yields ids; preload turns them into block pointers and must come before the
  // comparison below. The stream has been read by now, so its buffer can serve as the call's
  // character buffer.
  copy.preload(false, reinterpret_cast<char *>(buffer));
  EXPECT_EQ(copy.effects[0], d->effects[0]) << "ids resolve to the wrapper blocks";

  vfxEffectWrapperData *w = d->effects[0];
  BitStream wout(buffer, sizeof(buffer));
  w->packData(&wout);
  vfxEffectWrapperData wcopy;
  BitStream win(buffer, sizeof(buffer));
  wcopy.unpackData(&win);
  EXPECT_FALSE(win.getErrorFlag());
  EXPECT_EQ(wcopy.effectType, vfxEffectWrapperData::ZodiacType);
  // This copy is never preloaded, so its effect is checked by the id that is still pending.
  EXPECT_EQ(wcopy.pendingEffectId, w->effect->getId());
  EXPECT_FLOAT_EQ(wcopy.lifetime, 1.0f);
  // The helper never sets this field, so "camera" is the block's default, and it survives the trip
  // as well.
  EXPECT_STRCASEEQ(wcopy.posConstraint2Text, "camera");
}

TEST_F(VfxEffectron, ADamagedUpdateNeverRunsAway)
{
  // A named-target count far beyond the bound, then nothing.
  U8 buffer[64] = {};
  BitStream out(buffer, sizeof(buffer));
  out.write(U32(0x7FFFFFFF));
  vfxEffectron victim;
  // The reader gets 8 of the 64 bytes: the four of the count and four more, far too few for
  // 2147483647 targets.
  BitStream in(buffer, 8);
  EXPECT_FALSE(victim.unpackConstraints(nullptr, &in));
  EXPECT_TRUE(victim.getNamedTargets().empty());
}

} // namespace

namespace {

TEST_F(VfxEffectron, TheLocalConnectionHandsTheBlocksOverWhole)
{
  vfxEffectronData *d = data("HandFx", "duration = 1;", "lifetime = 1;");
  eval("datablock vfxZodiacData(HandRing) { radius = 1; texture = \"ring.png\"; };"
       "datablock vfxEffectWrapperData(HandRingEffect) { effect = HandRing; };"
       "datablock vfxSelectronData(HandSel) { selectionTypeStyle = 3; addMainEffect = HandRingEffect; };");
  auto *sel = dynamic_cast<vfxSelectronData *>(Sim::findObject("HandSel"));
  ASSERT_NE(sel, nullptr);
  // Both pointers are taken before the handover, so the checks after it can tell the same blocks
  // from copies.
  vfxEffectWrapperData *effect = d->effects[0];
  SimDataBlock *zodiac = effect->effect;
  EXPECT_FALSE(sel->registered) << "only blocks handed to a client are selectable";

  connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  ASSERT_NE(server, nullptr);
  // Called by name as a console method; the 2 counts the method name and its one argument.
  Con::executeMethodV(server, 2, "transmitDataBlocks", "1");
  EXPECT_TRUE(sel->registered);
  // HandSel sets no selectionTypeMask, and a lookup with type 0 finds it by its style 3 alone.
  EXPECT_EQ(vfx::findSelectronData(0, 3), sel);
  ASSERT_EQ(d->effects.size(), 1u);
  EXPECT_EQ(d->effects[0], effect) << "the effect list resolves again";
  EXPECT_EQ(effect->effect, zodiac) << "and so does the wrapper's effect";
  EXPECT_EQ(effect->effectType, vfxEffectWrapperData::ZodiacType);
  ASSERT_EQ(sel->mainEffects.size(), 1u);
  EXPECT_EQ(sel->mainEffects[0], Sim::findObject("HandRingEffect"));
}

} // namespace
