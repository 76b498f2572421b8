// The string stack's part of a script call: a frame, its arguments and the
// argument list the callee gets; and the tops the interpreter sets most.
#include <benchmark/benchmark.h>

#include <memory>

#include "console/core/stringStack.h"

namespace {

std::unique_ptr<ScriptStringStack> makeStack()
{
  auto stack = std::make_unique<ScriptStringStack>();
  // Past its first growth, as in a running game.
  stack->pushFrame();
  U32 argc;
  const char **argv;
  stack->getArgcArgv("warm", &argc, &argv);
  return stack;
}

// fib(%n - 1): an integral float argument, taken by a script callee as its number.
void IntegerArgumentFrame(benchmark::State &state)
{
  auto stack = makeStack();
  S32 n = 0;
  for (auto _ : state) {
    stack->pushFrame();
    stack->setFloatValue(static_cast<F64>(++n & 1023));
    stack->push();
    U32 argc;
    const char **argv;
    stack->getArgcArgvDeferred("fib", &argc, &argv);
    benchmark::DoNotOptimize(stack->mArgInts[1]);
    benchmark::DoNotOptimize(argc);
  }
  state.SetItemsProcessed(state.iterations());
}

// Counter.step(%x): an object name and an integer, for a method.
void MethodArgumentFrame(benchmark::State &state)
{
  auto stack = makeStack();
  S32 n = 0;
  for (auto _ : state) {
    stack->pushFrame();
    stack->setStringValue("Counter");
    stack->push();
    stack->setIntValue(++n);
    stack->push();
    U32 argc;
    const char **argv;
    stack->getArgcArgvDeferred("step", &argc, &argv);
    benchmark::DoNotOptimize(stack->writeArgText(1));
    benchmark::DoNotOptimize(stack->mArgInts[2]);
  }
  state.SetItemsProcessed(state.iterations());
}

// A native's argument texts, the integers written.
void NativeArgumentTexts(benchmark::State &state)
{
  auto stack = makeStack();
  S32 n = 0;
  for (auto _ : state) {
    stack->pushFrame();
    stack->setIntValue(++n);
    stack->push();
    stack->setStringValue("some text");
    stack->push();
    U32 argc;
    const char **argv;
    stack->getArgcArgv("native", &argc, &argv);
    benchmark::DoNotOptimize(argv[1]);
  }
  state.SetItemsProcessed(state.iterations());
}

// Whole values as the float stack gives them, against the integer path.
const F64 kWholeFloats[8] = {0, 1, 2, 10, 99, 1000, 65535, 999999};

void TopFromIntegralFloat(benchmark::State &state)
{
  auto stack = makeStack();
  U32 i = 0;
  for (auto _ : state) {
    stack->setFloatValue(kWholeFloats[++i & 7]);
    benchmark::DoNotOptimize(stack->mTopInt);
  }
  state.SetItemsProcessed(state.iterations());
}

void TopFromInteger(benchmark::State &state)
{
  auto stack = makeStack();
  U32 i = 0;
  for (auto _ : state) {
    stack->setIntValue(static_cast<S32>(kWholeFloats[++i & 7]));
    benchmark::DoNotOptimize(stack->mTopInt);
  }
  state.SetItemsProcessed(state.iterations());
}

void TopFromShortText(benchmark::State &state)
{
  auto stack = makeStack();
  for (auto _ : state) {
    stack->setStringValue("apple");
    benchmark::DoNotOptimize(stack->mLen);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(IntegerArgumentFrame);
BENCHMARK(MethodArgumentFrame);
BENCHMARK(NativeArgumentTexts);
BENCHMARK(TopFromIntegralFloat);
BENCHMARK(TopFromInteger);
BENCHMARK(TopFromShortText);

} // namespace

BENCHMARK_MAIN();
