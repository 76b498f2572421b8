// The audio script functions.
#include "audio/audioDataBlock.h"
#include "audio/audioInternal.h"
#include "audio/openal.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/resManager.h"
#include "math/mMatrix.h"
#include "platform/platform.h"

using namespace OpenAL;
using namespace Audio;

namespace {
// Three groups of bits: whose setting it is, whether it can be read or written, and its value
// type. A lookup ORs one bit from each group it cares about, as Source | Set | Float = 1 + 32 +
// 128 = 161. Context rows carry no type bit, since they are read as strings.
enum EnumFlags : U32 {
  Source = 1,
  Listener = 2,
  Context = 4,
  Get = 16,
  Set = 32,
  Int = 64,
  Float = 128,
  Float3 = 256,
  Float6 = 512,
};

// One script-visible name, the AL constant it stands for and the uses it is allowed in.
struct EnumRow {
  const char *name;
  S32 value;
  U32 flags;
};

// The flags decide which console functions accept a name, so a wrong bit here lets a setting reach
// an AL call of the wrong type or object.
const EnumRow kEnums[] = {
    {"AL_GAIN", AL_GAIN, Source | Listener | Get | Set | Float},
    {"AL_GAIN_LINEAR", AL_GAIN_LINEAR, Source | Listener | Get | Set | Float},
    {"AL_PITCH", AL_PITCH, Source | Get | Set | Float},
    {"AL_REFERENCE_DISTANCE", AL_REFERENCE_DISTANCE, Source | Get | Set | Float},
    {"AL_MAX_DISTANCE", AL_MAX_DISTANCE, Source | Get | Set | Float},
    {"AL_CONE_OUTER_GAIN", AL_CONE_OUTER_GAIN, Source | Get | Set | Float},
    {"AL_POSITION", AL_POSITION, Source | Listener | Get | Set | Float3},
    {"AL_DIRECTION", AL_DIRECTION, Source | Get | Set | Float3},
    {"AL_VELOCITY", AL_VELOCITY, Source | Listener | Get | Set | Float3},
    {"AL_ORIENTATION", AL_ORIENTATION, Listener | Set | Float6},
    {"AL_CONE_INNER_ANGLE", AL_CONE_INNER_ANGLE, Source | Get | Set | Int},
    {"AL_CONE_OUTER_ANGLE", AL_CONE_OUTER_ANGLE, Source | Get | Set | Int},
    {"AL_LOOPING", AL_LOOPING, Source | Get | Set | Int},
    {"AL_VENDOR", AL_VENDOR, Context | Get},
    {"AL_VERSION", AL_VERSION, Context | Get},
    {"AL_RENDERER", AL_RENDERER, Context | Get},
    {"AL_EXTENSIONS", AL_EXTENSIONS, Context | Get},
};


// The sound resources are made by AudioBuffer::find.
ResourceInstance *makeNoSoundResource(Stream &) { return nullptr; }

// Scripts hold a handle as the signed number that alxPlay or alxCreateSource returned; the cast
// turns it back. Text that doesn't start with a number gives 0.
AUDIOHANDLE handleArg(const char *text) { return AUDIOHANDLE(dAtoi(text)); }

// Starts from the identity and fills the last column of the row-major matrix (elements 3, 7 and
// 11), so the result moves without rotating.
MatrixF positionMatrix(F32 x, F32 y, F32 z)
{
  MatrixF m(true);
  m.m[3] = x;
  m.m[7] = y;
  m.m[11] = z;
  return m;
}

// The text lives in the console's return buffer, not on this stack, so it can be handed back to
// script. Short numbers are padded on the left to seven characters: 1.5 becomes two spaces and
// 1.500.
const char *formatFloat3(F32 x, F32 y, F32 z)
{
  char *ret = Con::getReturnBuffer(64);
  dSprintf(ret, 64, "%7.3f %7.3f %7.3f", x, y, z);
  return ret;
}

// Reads "x y z" from one argument or three.
bool readFloat3(S32 argc, const char **argv, S32 first, S32 oneArgCount, S32 threeArgCount, F32 &x, F32 &y, F32 &z)
{
  // Cleared before the count is checked, so a string with too few numbers leaves the rest at zero
  // ("1 2" reads as 1, 2, 0), and so does a false return, which alxPlay relies on.
  x = y = z = 0.0f;
  // Both counts are whole argc values, including the function's own name, while first is the argv
  // index where the coordinates begin.
  if (argc == oneArgCount) {
    dSscanf(argv[first], "%g %g %g", &x, &y, &z);
    return true;
  }
  if (argc == threeArgCount) {
    x = dAtof(argv[first]);
    y = dAtof(argv[first + 1]);
    z = dAtof(argv[first + 2]);
    return true;
  }
  return false;
}
} // namespace

// Finds a name, ignoring case, whose row has every required bit; -1 means unknown or not allowed
// for this use. For 161 (Source | Set | Float), AL_GAIN has flags 179 and 179 & 161 = 161, so it
// matches; AL_POSITION has 307 and 307 & 161 = 33, so it is refused.
S32 alxEnumFromName(U32 required, const char *name)
{
  for (const EnumRow &row : kEnums)
    if ((row.flags & required) == required && dStricmp(row.name, name) == 0)
      return row.value;
  return -1;
}

ConsoleFunction(OpenALInitDriver, bool, 1, 1, "")
{
  if (!alxStartup())
    return false;
  // Once for the resource manager (a new manager needs them again).
  if (ResourceManager && ResourceManager->getCreateFunction(".wav") != &makeNoSoundResource) {
    // Only .wav is tested above, so the two extensions must stay registered together.
    ResourceManager->registerExtension(".wav", &makeNoSoundResource);
    ResourceManager->registerExtension(".ogg", &makeNoSoundResource);
  }
  return true;
}

ConsoleFunction(OpenALShutdownDriver, void, 1, 1, "") { alxTeardown(); }

ConsoleFunction(OpenALRegisterExtensions, void, 1, 1, "") {}

ConsoleFunction(alGetString, const char *, 2, 2, "")
{
  const S32 e = alxEnumFromName(Context | Get, argv[1]);
  if (e == -1) {
    Con::errorf("alGetString: invalid enum name '%s'", argv[1]);
    return "";
  }
  // AL returns null on an error, for instance with no current context; script then gets an empty
  // string.
  const ALchar *text = OpenAL::alGetString(ALenum(e));
  return text ? text : "";
}

ConsoleFunction(alxGetWaveLen, S32, 2, 2, "")
{
  // The local resource keeps the buffer referenced while its length is read. A file that can't be
  // found gives length 0.
  Resource<AudioBuffer> buffer = AudioBuffer::find(argv[1]);
  if (!buffer.isValid())
    return 0;
  return S32(alxGetWaveLenMs(S32(buffer->getALBuffer())));
}

ConsoleFunction(alxCreateSource, S32, 2, 6, "")
{
  // The object is tried as a profile first, then as a description. A profile needs no file name,
  // so its position starts at argv[2]; three or four arguments in argc match neither form and
  // return 0.
  AudioProfile *profile = dynamic_cast<AudioProfile *>(Sim::findObject(argv[1]));
  if (profile) {
    if (argc == 2)
      return S32(alxCreateSourceFromProfile(profile, nullptr));
    if (argc >= 5) {
      const MatrixF m = positionMatrix(dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]));
      return S32(alxCreateSourceFromProfile(profile, &m));
    }
    return 0;
  }
  AudioDescription *description = dynamic_cast<AudioDescription *>(Sim::findObject(argv[1]));
  if (!description) {
    Con::printf("Unable to locate audio profile/description '%s'", argv[1]);
    return 0;
  }
  // A description says how to play but not what, so argv[2] must name the file, and a position
  // moves on to argv[3] through argv[5].
  if (argc == 3)
    return S32(alxCreateSourceFromDataBlock(description, argv[2], nullptr, nullptr));
  if (argc == 6) {
    const MatrixF m = positionMatrix(dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5]));
    return S32(alxCreateSourceFromDataBlock(description, argv[2], &m, nullptr));
  }
  return 0;
}

ConsoleFunction(alxSourcef, void, 4, 4, "")
{
  const S32 e = alxEnumFromName(Source | Set | Float, argv[2]);
  if (e == -1) {
    Con::errorf("cAudio_alxSourcef: invalid enum name '%s'", argv[2]);
    return;
  }
  alxSourceSetFloat(handleArg(argv[1]), e, dAtof(argv[3]));
}

ConsoleFunction(alxSource3f, void, 3, 6, "")
{
  const S32 e = alxEnumFromName(Source | Set | Float3, argv[2]);
  if (e == -1) {
    Con::errorf("cAudio_alxSource3f: invalid enum name '%s'", argv[2]);
    return;
  }
  F32 x, y, z;
  // The value is either one "x y z" string (argc 4) or three numbers (argc 6). The console also
  // lets 3 and 5 through, and those are refused here.
  if (!readFloat3(argc, argv, 3, 4, 6, x, y, z)) {
    Con::errorf("cAudio_alxSource3f: wrong number of args");
    return;
  }
  alxSourceSetFloat3(handleArg(argv[1]), e, x, y, z);
}

ConsoleFunction(alxSourcei, void, 4, 4, "")
{
  const S32 e = alxEnumFromName(Source | Set | Int, argv[2]);
  if (e == -1) {
    Con::errorf("cAudio_alxSourcei: invalid enum name '%s'", argv[2]);
    return;
  }
  alxSourceSetInt(handleArg(argv[1]), e, dAtoi(argv[3]));
}

ConsoleFunction(alxGetSourcef, F32, 3, 3, "")
{
  const S32 e = alxEnumFromName(Source | Get | Float, argv[2]);
  if (e == -1) {
    Con::errorf("cAudio_alxGetSourcef: invalid enum name '%s'", argv[2]);
    return 0.0f;
  }
  // Preset so that script gets 0 if the getter leaves the value unwritten.
  F32 value = 0.0f;
  alxSourceGetFloat(handleArg(argv[1]), e, &value);
  return value;
}

ConsoleFunction(alxGetSource3f, const char *, 3, 3, "")
{
  const S32 e = alxEnumFromName(Source | Get | Float3, argv[2]);
  if (e == -1) {
    Con::errorf("cAudio_alxGetSource3f: invalid enum name '%s'", argv[2]);
    return "0 0 0";
  }
  F32 x = 0.0f, y = 0.0f, z = 0.0f;
  alxSourceGetFloat3(handleArg(argv[1]), e, &x, &y, &z);
  return formatFloat3(x, y, z);
}

ConsoleFunction(alxGetSourcei, S32, 3, 3, "")
{
  const S32 e = alxEnumFromName(Source | Get | Int, argv[2]);
  if (e == -1) {
    Con::errorf("cAudio_alxGetSourcei: invalid enum name '%s'", argv[2]);
    return 0;
  }
  S32 value = 0;
  alxSourceGetInt(handleArg(argv[1]), e, &value);
  return value;
}

ConsoleFunction(alxPlay, S32, 2, 5, "")
{
  // A lone argument that reads as a nonzero number is taken as the handle of an existing source. A
  // profile given alone must therefore go by name; its numeric id works only when a position
  // follows.
  if (argc == 2 && dAtoi(argv[1]) != 0)
    return S32(alxPlaySource(handleArg(argv[1])));
  AudioProfile *profile = dynamic_cast<AudioProfile *>(Sim::findObject(argv[1]));
  if (!profile) {
    Con::printf("Unable to locate audio profile '%s'", argv[1]);
    return 0;
  }
  F32 x = 0.0f, y = 0.0f, z = 0.0f;
  // The result is ignored on purpose of the default: with no position given, x, y and z stay zero
  // and the sound is placed at the origin.
  readFloat3(argc, argv, 2, 3, 5, x, y, z);
  const MatrixF m = positionMatrix(x, y, z);
  return S32(alxPlayProfile(profile, &m));
}

ConsoleFunction(alxStop, void, 2, 2, "")
{
  const AUDIOHANDLE handle = handleArg(argv[1]);
  // Text that isn't a handle, or a failed play's result, is dropped here instead of being passed
  // on.
  if (handle != NULL_AUDIOHANDLE)
    alxStopSource(handle);
}

ConsoleFunction(alxStopAll, void, 1, 1, "") { alxStopAllSources(); }

ConsoleFunction(alxIsPlaying, bool, 2, 5, "")
{
  // Only the first argument is read; further ones are accepted and ignored.
  const AUDIOHANDLE handle = handleArg(argv[1]);
  return handle != NULL_AUDIOHANDLE && alxSourceIsPlaying(handle);
}

ConsoleFunction(alxListenerf, void, 3, 3, "")
{
  const S32 e = alxEnumFromName(Listener | Set | Float, argv[1]);
  if (e == -1) {
    Con::errorf("alxListenerf: invalid enum name '%s'", argv[1]);
    return;
  }
  alxListenerSetFloat(e, dAtof(argv[2]));
}

ConsoleFunction(alListener3f, void, 3, 5, "")
{
  const S32 e = alxEnumFromName(Listener | Set | Float3, argv[1]);
  if (e == -1) {
    Con::errorf("alListener3f: invalid enum name '%s'", argv[1]);
    return;
  }
  F32 x, y, z;
  // The counts are one lower than in alxSource3f because the listener needs no handle: argc 3 for
  // one string, 5 for three numbers.
  if (!readFloat3(argc, argv, 2, 3, 5, x, y, z)) {
    Con::errorf("alListener3f: wrong number of arguments");
    return;
  }
  // This calls AL directly instead of through an alx function, so it takes the layer's lock itself
  // and holds it until the function returns.
  std::lock_guard<std::recursive_mutex> guard(AudioLayer::lock());
  OpenAL::alListener3f(ALenum(e), x, y, z);
}

ConsoleFunction(alxGetListenerf, F32, 2, 2, "")
{
  const S32 e = alxEnumFromName(Listener | Get | Float, argv[1]);
  if (e == -1) {
    Con::errorf("alxGetListenerf: invalid enum name '%s'", argv[1]);
    return 0.0f;
  }
  F32 value = 0.0f;
  alxListenerGetFloat(e, &value);
  return value;
}

ConsoleFunction(alGetListener3f, const char *, 2, 2, "")
{
  const S32 e = alxEnumFromName(Listener | Get | Float3, argv[1]);
  if (e == -1) {
    Con::errorf("alGetListener3f: invalid enum name '%s'", argv[1]);
    return "0 0 0";
  }
  ALfloat x = 0.0f, y = 0.0f, z = 0.0f;
  // Held for the direct AL read and the formatting after it; the mutex is recursive, so a thread
  // that already owns it may enter.
  std::lock_guard<std::recursive_mutex> guard(AudioLayer::lock());
  OpenAL::alGetListener3f(ALenum(e), &x, &y, &z);
  return formatFloat3(x, y, z);
}

ConsoleFunction(alGetListeneri, S32, 2, 2, "")
{
  const S32 e = alxEnumFromName(Listener | Get | Int, argv[1]);
  if (e == -1) {
    Con::errorf("alGetListeneri: invalid enum name '%s'", argv[1]);
    return 0;
  }
  ALint value = 0;
  std::lock_guard<std::recursive_mutex> guard(AudioLayer::lock());
  OpenAL::alGetListeneri(ALenum(e), &value);
  return value;
}

ConsoleFunction(alxGetChannelVolume, F32, 2, 2, "")
{
  const S32 channel = dAtoi(argv[1]);
  // Channels run from 0 to NumAudioTypes - 1. The check comes first so that no out-of-range index
  // reaches the volume lookup.
  if (channel < 0 || channel >= NumAudioTypes) {
    Con::errorf("alxGetChannelVolume: invalid channel '%d'", channel);
    return 0.0f;
  }
  return alxGetChannelVolume(channel);
}

ConsoleFunction(alxSetChannelVolume, bool, 3, 3, "")
{
  const S32 channel = dAtoi(argv[1]);
  if (channel < 0 || channel >= NumAudioTypes) {
    Con::errorf("alxSetChannelVolume: channel '%d' out of range [0, %d]", channel, NumAudioTypes);
    return false;
  }
  return alxSetChannelVolume(channel, dAtof(argv[2]));
}

ConsoleFunction(alxGetStreamPosition, F32, 2, 2, "")
{
  const AUDIOHANDLE handle = handleArg(argv[1]);
  // -1 marks a null handle, which script can tell apart from a stream still at position 0.
  return handle == NULL_AUDIOHANDLE ? -1.0f : alxStreamElapsed(handle);
}

ConsoleFunction(alxGetStreamDuration, F32, 2, 2, "")
{
  const AUDIOHANDLE handle = handleArg(argv[1]);
  // As with the position, a null handle gives -1 and the stream is not asked.
  return handle == NULL_AUDIOHANDLE ? -1.0f : alxStreamTotal(handle);
}
