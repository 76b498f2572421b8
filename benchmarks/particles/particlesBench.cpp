// The particle engine's cost: 10,000 and 100,000 live particles of one
// emitter advanced by one 32-ms frame (ParticleEngine::updateParticles over
// the pool's linked list), against a plain loop over a flat array of the
// same particles doing the same sums; and a whole frame (update and the
// billboards drawn through SceneGraph::renderScene at 800 x 600) on Mesa's
// software renderer. Headless:
//   SDL_VIDEODRIVER=offscreen build/benchmarks/particles/bench_particles
// The per-particle nanoseconds of both updates are in the counters; their
// ratio is the price of the pool's list over a flat array. The cost a
// particle drifts with the frames run (thousands of frames cost more each
// than hundreds), so both updates run the same fixed number of frames from
// the same burst, and the flat row ends with a check that its positions are
// the pool's after as many frames.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/stringTable.h"
#include "game/fx/particleEmitter.h"
#include "support/glFrameScene.h"

namespace {

struct Scene {
  bool window = false;
  ParticleData *kind = nullptr;
  ParticleEmitterData *data = nullptr;
};

Scene &scene()
{
  static Scene s = [] {
    Scene made;
    made.window = benchFrame::openScene("particles benchmark");
    ParticleEngine::init();
    made.kind = new ParticleData;
    made.kind->lifetimeMS = 30000;
    made.kind->dragCoefficient = 0.5f;
    made.kind->windCoefficient = 0.2f;
    made.kind->gravityCoefficient = -0.1f;
    made.kind->sizes[1] = 0.3f;
    made.kind->colors[1].set(0.8f, 0.5f, 0.2f, 0.2f);
    made.kind->registerObject();
    made.data = new ParticleEmitterData;
    made.data->particleString = StringTable->insert("");
    made.data->dataBlocks.push_back(made.kind);
    made.data->dataBlockIds.push_back(made.kind->getId());
    made.data->particleString = nullptr;
    made.data->registerObject();
    return made;
  }();
  return s;
}

// An emitter with count live particles in a 20 m ball.
ParticleEmitter *makeEmitter(U32 count)
{
  Scene &s = scene();
  ParticleEmitter *emitter = new ParticleEmitter;
  emitter->setDataBlock(s.data);
  emitter->registerObject();
  emitter->emitParticleBurst(Point3F(0, 40, 0), Point3F(0, 0, 1), 10.0f, Point3F(0, 0, 0), count);
  return emitter;
}

// The list head of an emitter (the newest particle).
Particle *headOf(ParticleEmitter *emitter)
{
  return const_cast<Particle *>(&emitter->getParticles()[0]);
}

void PoolUpdate(benchmark::State &state)
{
  const U32 count = U32(state.range(0));
  ParticleEmitter *emitter = makeEmitter(count);
  Particle *head = headOf(emitter);
  for (auto _ : state) {
    ParticleEngine::updateParticles(head, emitter, 32, 1.0f);
    benchmark::DoNotOptimize(head->pos);
  }
  state.counters["ns/particle"] = benchmark::Counter(F64(state.iterations()) * count,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  emitter->deleteObject();
}
// Frames a row runs (6.4 s of particle time, within their 30 s of life).
constexpr benchmark::IterationCount kUpdateFrames = 200;
BENCHMARK(PoolUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(kUpdateFrames);

// The same particles copied to a flat array and moved by the same sums.
struct FlatParticle {
  Point3F pos, vel, acc;
  U32 age, lifetime;
  ColorF color;
  F32 size;
};

void FlatUpdate(benchmark::State &state)
{
  const U32 count = U32(state.range(0));
  ParticleEmitter *emitter = makeEmitter(count);
  std::vector<FlatParticle> flat;
  for (const Particle &p : emitter->getParticles())
    flat.push_back({p.pos, p.vel, p.acc, p.currentAge, p.totalLifetime, p.color, p.size});
  const ParticleData *kind = scene().kind;
  const Point3F wind = ParticleEngine::windVelocity;
  for (auto _ : state) {
    const F32 t = F32(32) * 0.001f;
    for (FlatParticle &p : flat) {
      const Point3F a = p.acc - p.vel * kind->dragCoefficient - wind * kind->windCoefficient +
                        Point3F(0.0f, 0.0f, -9.81f) * kind->gravityCoefficient;
      p.vel += a * t;
      p.pos += p.vel * t;
      const F32 f = F32(p.age) / F32(p.lifetime);
      for (U32 i = 1; i < 4; i++) {
        const F32 span = kind->times[i] - kind->times[i - 1];
        if (span <= 0.0f || f > kind->times[i])
          continue;
        const F32 w = (f - kind->times[i - 1]) / span;
        p.color.interpolate(kind->colors[i - 1], kind->colors[i], w);
        p.size = kind->sizes[i - 1] * (1.0f - w) + kind->sizes[i] * w;
        break;
      }
    }
    benchmark::DoNotOptimize(flat.data());
  }
  state.counters["ns/particle"] = benchmark::Counter(F64(state.iterations()) * count,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The pool's update of the same particles for as many frames ends where
  // the flat loop did.
  Particle *head = headOf(emitter);
  for (benchmark::IterationCount i = 0; i < state.iterations(); i++)
    ParticleEngine::updateParticles(head, emitter, 32, 1.0f);
  size_t i = 0;
  for (const Particle &p : emitter->getParticles()) {
    if ((p.pos - flat[i].pos).len() > 1e-3f * (1.0f + flat[i].pos.len())) {
      state.SkipWithError("the flat loop's positions differ from the pool's");
      break;
    }
    i++;
  }
  emitter->deleteObject();
}
BENCHMARK(FlatUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(kUpdateFrames);

// A whole frame: the particles advanced by 32 ms and drawn.
void Frame(benchmark::State &state)
{
  if (!scene().window) {
    state.SkipWithError("no OpenGL window");
    return;
  }
  const U32 count = U32(state.range(0));
  ParticleEmitter *emitter = makeEmitter(count);
  emitter->setTransform(emitter->getTransform()); // its box round the burst
  Particle *head = headOf(emitter);
  benchFrame::renderFrame();
  for (auto _ : state) {
    ParticleEngine::updateParticles(head, emitter, 32, 1.0f);
    benchFrame::renderFrame();
  }
  state.counters["fps"] = benchmark::Counter(F64(state.iterations()), benchmark::Counter::kIsRate);
  emitter->deleteObject();
}
BENCHMARK(Frame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
