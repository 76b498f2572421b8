// The OpenAL binding: every OpenAL 1.x entry the audio layer uses, as a
// function pointer bound by name from the library loaded at run time. While
// no library is bound, each entry points to a do-nothing stand-in with a fixed
// result, so any caller may call OpenAL at any time without a check.
#pragma once

// The headers' own prototypes are renamed out of the way: nothing links
// against the library, and the bound entries below take their names.
#define alEnable kvProto_alEnable
// The rename makes the AL headers declare kvProto_alDisable, leaving alDisable free for the
// pointer variable. Otherwise a file with "using namespace OpenAL" would find both the global
// prototype and the pointer, and an unqualified call would be ambiguous. The rename works on whole
// names, so types such as LPALDISABLE and constants such as AL_FORMAT_MONO16 keep theirs.
#define alDisable kvProto_alDisable
#define alIsEnabled kvProto_alIsEnabled
#define alGetBoolean kvProto_alGetBoolean
#define alGetInteger kvProto_alGetInteger
#define alGetFloat kvProto_alGetFloat
#define alGetDouble kvProto_alGetDouble
#define alGetBooleanv kvProto_alGetBooleanv
#define alGetIntegerv kvProto_alGetIntegerv
#define alGetFloatv kvProto_alGetFloatv
#define alGetDoublev kvProto_alGetDoublev
#define alGetString kvProto_alGetString
#define alGetError kvProto_alGetError
// Unbound, every extension is reported as absent, which steers callers away from extension
// functions.
#define alIsExtensionPresent kvProto_alIsExtensionPresent
#define alGetProcAddress kvProto_alGetProcAddress
#define alGetEnumValue kvProto_alGetEnumValue
#define alListeneri kvProto_alListeneri
#define alListenerf kvProto_alListenerf
#define alListener3f kvProto_alListener3f
#define alListenerfv kvProto_alListenerfv
#define alGetListeneri kvProto_alGetListeneri
#define alGetListenerf kvProto_alGetListenerf
#define alGetListener3f kvProto_alGetListener3f
#define alGetListenerfv kvProto_alGetListenerfv
#define alGenSources kvProto_alGenSources
#define alDeleteSources kvProto_alDeleteSources
// Unbound, this answers 0 for every name, including names handed out by a library that has since
// been released.
#define alIsSource kvProto_alIsSource
#define alSourcei kvProto_alSourcei
#define alSourcef kvProto_alSourcef
#define alSource3f kvProto_alSource3f
#define alSourcefv kvProto_alSourcefv
#define alGetSourcei kvProto_alGetSourcei
#define alGetSourcef kvProto_alGetSourcef
#define alGetSourcefv kvProto_alGetSourcefv
// The four names ending in v take a count and an array of sources and act on them in one call; the
// four after them take a single source.
#define alSourcePlayv kvProto_alSourcePlayv
#define alSourcePausev kvProto_alSourcePausev
#define alSourceStopv kvProto_alSourceStopv
#define alSourceRewindv kvProto_alSourceRewindv
#define alSourcePlay kvProto_alSourcePlay
#define alSourcePause kvProto_alSourcePause
#define alSourceStop kvProto_alSourceStop
#define alSourceRewind kvProto_alSourceRewind
#define alGenBuffers kvProto_alGenBuffers
#define alDeleteBuffers kvProto_alDeleteBuffers
#define alIsBuffer kvProto_alIsBuffer
// OpenAL copies the samples during the call, so the caller may reuse or free its memory as soon as
// it returns.
#define alBufferData kvProto_alBufferData
#define alGetBufferi kvProto_alGetBufferi
#define alGetBufferf kvProto_alGetBufferf
// Queued buffers play in the order they were queued, and a buffer can be refilled only once it has
// been unqueued.
#define alSourceQueueBuffers kvProto_alSourceQueueBuffers
#define alSourceUnqueueBuffers kvProto_alSourceUnqueueBuffers
// This and the two Doppler settings belong to the current context, so they have to be made again
// for each new context.
#define alDistanceModel kvProto_alDistanceModel
#define alDopplerFactor kvProto_alDopplerFactor
#define alDopplerVelocity kvProto_alDopplerVelocity
#define alcOpenDevice kvProto_alcOpenDevice
#define alcCloseDevice kvProto_alcCloseDevice
#define alcCreateContext kvProto_alcCreateContext
// Unbound, this answers 0, which is ALC_FALSE, so a start-up that checks the result stops here
// too.
#define alcMakeContextCurrent kvProto_alcMakeContextCurrent
#define alcProcessContext kvProto_alcProcessContext
#define alcGetCurrentContext kvProto_alcGetCurrentContext
#define alcGetContextsDevice kvProto_alcGetContextsDevice
#define alcSuspendContext kvProto_alcSuspendContext
#define alcDestroyContext kvProto_alcDestroyContext
// Unbound, this answers ALC_INVALID_DEVICE every time, never ALC_NO_ERROR. To add an entry, extend
// four places together: these renames, the #undef list, the rows of KV_OPENAL_ENTRIES and
// EntryCount.
#define alcGetError kvProto_alcGetError
#include <AL/al.h>
#include <AL/alc.h>
#undef alEnable
#undef alDisable
#undef alIsEnabled
#undef alGetBoolean
#undef alGetInteger
#undef alGetFloat
#undef alGetDouble
#undef alGetBooleanv
#undef alGetIntegerv
#undef alGetFloatv
#undef alGetDoublev
#undef alGetString
#undef alGetError
#undef alIsExtensionPresent
#undef alGetProcAddress
#undef alGetEnumValue
#undef alListeneri
#undef alListenerf
#undef alListener3f
#undef alListenerfv
#undef alGetListeneri
#undef alGetListenerf
#undef alGetListener3f
#undef alGetListenerfv
#undef alGenSources
#undef alDeleteSources
#undef alIsSource
#undef alSourcei
#undef alSourcef
#undef alSource3f
#undef alSourcefv
#undef alGetSourcei
#undef alGetSourcef
#undef alGetSourcefv
#undef alSourcePlayv
#undef alSourcePausev
#undef alSourceStopv
#undef alSourceRewindv
#undef alSourcePlay
#undef alSourcePause
#undef alSourceStop
#undef alSourceRewind
#undef alGenBuffers
#undef alDeleteBuffers
#undef alIsBuffer
#undef alBufferData
#undef alGetBufferi
#undef alGetBufferf
#undef alSourceQueueBuffers
#undef alSourceUnqueueBuffers
#undef alDistanceModel
#undef alDopplerFactor
#undef alDopplerVelocity
#undef alcOpenDevice
#undef alcCloseDevice
#undef alcCreateContext
#undef alcMakeContextCurrent
#undef alcProcessContext
#undef alcGetCurrentContext
#undef alcGetContextsDevice
#undef alcSuspendContext
#undef alcDestroyContext
#undef alcGetError

#include "platform/types.h"

// name, pointer type, stand-in result (void entries ignore it), in binding order.
#define KV_OPENAL_ENTRIES(X)                                                                       \
  X(alEnable, LPALENABLE, 0)                                                                       \
  X(alDisable, LPALDISABLE, 0)                                                                     \
  X(alIsEnabled, LPALISENABLED, 0)                                                                 \
  X(alGetBoolean, LPALGETBOOLEAN, 0)                                                               \
  X(alGetInteger, LPALGETINTEGER, 0)                                                               \
  X(alGetFloat, LPALGETFLOAT, 0)                                                                   \
  X(alGetDouble, LPALGETDOUBLE, 0)                                                                 \
  X(alGetBooleanv, LPALGETBOOLEANV, 0)                                                             \
  X(alGetIntegerv, LPALGETINTEGERV, 0)                                                             \
  X(alGetFloatv, LPALGETFLOATV, 0)                                                                 \
  X(alGetDoublev, LPALGETDOUBLEV, 0)                                                               \
  X(alGetString, LPALGETSTRING, nullptr)                                                           \
  X(alGetError, LPALGETERROR, AL_INVALID_VALUE)                                                    \
  X(alIsExtensionPresent, LPALISEXTENSIONPRESENT, 0)                                               \
  X(alGetProcAddress, LPALGETPROCADDRESS, nullptr)                                                 \
  X(alGetEnumValue, LPALGETENUMVALUE, AL_INVALID_ENUM)                                             \
  X(alListeneri, LPALLISTENERI, 0)                                                                 \
  X(alListenerf, LPALLISTENERF, 0)                                                                 \
  X(alListener3f, LPALLISTENER3F, 0)                                                               \
  X(alListenerfv, LPALLISTENERFV, 0)                                                               \
  X(alGetListeneri, LPALGETLISTENERI, 0)                                                           \
  X(alGetListenerf, LPALGETLISTENERF, 0)                                                           \
  X(alGetListener3f, LPALGETLISTENER3F, 0)                                                         \
  X(alGetListenerfv, LPALGETLISTENERFV, 0)                                                         \
  X(alGenSources, LPALGENSOURCES, 0)                                                               \
  X(alDeleteSources, LPALDELETESOURCES, 0)                                                         \
  X(alIsSource, LPALISSOURCE, 0)                                                                   \
  X(alSourcei, LPALSOURCEI, 0)                                                                     \
  X(alSourcef, LPALSOURCEF, 0)                                                                     \
  X(alSource3f, LPALSOURCE3F, 0)                                                                   \
  X(alSourcefv, LPALSOURCEFV, 0)                                                                   \
  X(alGetSourcei, LPALGETSOURCEI, 0)                                                               \
  X(alGetSourcef, LPALGETSOURCEF, 0)                                                               \
  X(alGetSourcefv, LPALGETSOURCEFV, 0)                                                             \
  X(alSourcePlayv, LPALSOURCEPLAYV, 0)                                                             \
  X(alSourcePausev, LPALSOURCEPAUSEV, 0)                                                           \
  X(alSourceStopv, LPALSOURCESTOPV, 0)                                                             \
  X(alSourceRewindv, LPALSOURCEREWINDV, 0)                                                         \
  X(alSourcePlay, LPALSOURCEPLAY, 0)                                                               \
  X(alSourcePause, LPALSOURCEPAUSE, 0)                                                             \
  X(alSourceStop, LPALSOURCESTOP, 0)                                                               \
  X(alSourceRewind, LPALSOURCEREWIND, 0)                                                           \
  X(alGenBuffers, LPALGENBUFFERS, 0)                                                               \
  X(alDeleteBuffers, LPALDELETEBUFFERS, 0)                                                         \
  X(alIsBuffer, LPALISBUFFER, 0)                                                                   \
  X(alBufferData, LPALBUFFERDATA, 0)                                                               \
  X(alGetBufferi, LPALGETBUFFERI, 0)                                                               \
  X(alGetBufferf, LPALGETBUFFERF, 0)                                                               \
  X(alSourceQueueBuffers, LPALSOURCEQUEUEBUFFERS, 0)                                               \
  X(alSourceUnqueueBuffers, LPALSOURCEUNQUEUEBUFFERS, 0)                                           \
  X(alDistanceModel, LPALDISTANCEMODEL, 0)                                                         \
  X(alDopplerFactor, LPALDOPPLERFACTOR, 0)                                                         \
  X(alDopplerVelocity, LPALDOPPLERVELOCITY, 0)                                                     \
  X(alcOpenDevice, LPALCOPENDEVICE, nullptr)                                                       \
  X(alcCloseDevice, LPALCCLOSEDEVICE, 0)                                                           \
  X(alcCreateContext, LPALCCREATECONTEXT, nullptr)                                                 \
  X(alcMakeContextCurrent, LPALCMAKECONTEXTCURRENT, 0)                                             \
  X(alcProcessContext, LPALCPROCESSCONTEXT, 0)                                                     \
  X(alcGetCurrentContext, LPALCGETCURRENTCONTEXT, nullptr)                                         \
  X(alcGetContextsDevice, LPALCGETCONTEXTSDEVICE, nullptr)                                         \
  X(alcSuspendContext, LPALCSUSPENDCONTEXT, 0)                                                     \
  X(alcDestroyContext, LPALCDESTROYCONTEXT, 0)                                                     \
  X(alcGetError, LPALCGETERROR, ALC_INVALID_DEVICE)

// The entries live in a namespace so that their names never meet the
// library's own exported symbols.
namespace OpenAL {
// Each entry is a variable, so alSourcePlay(source) reads the pointer at the moment of the call. A
// copy of the pointer kept elsewhere does not follow a later load or unload.
#define KV_OPENAL_DECLARE(name, type, result) extern type name;
// The first row becomes "extern LPALENABLE alEnable;". The source file expands the same rows for
// the definitions, so the two cannot drift apart.
KV_OPENAL_ENTRIES(KV_OPENAL_DECLARE)
#undef KV_OPENAL_DECLARE

constexpr U32 EntryCount = 63;

// Releases any library held, then loads the platform's OpenAL library and
// binds every entry; true only when it loaded and all were found (otherwise
// the stand-ins stay).
bool loadOpenALLibrary();
// Binds every entry from the loaded library, logging each missing name; true
// when all were found.
bool bindOpenALEntryPoints();
// Releases the library and restores the stand-ins.
void unloadOpenALLibrary();
// Points every entry at its stand-in.
void resetOpenALEntryPoints();
// True while a library is bound.
bool isOpenALLoaded();

// The library file the loader opens: "libopenal.so.1" unless the
// environment variable KV_OPENAL_LIBRARY names another (tests and set-ups
// without sound hide the library that way). A null name restores the default.
void setOpenALLibraryName(const char *name);
// The result may point into the buffer that setOpenALLibraryName overwrites, so copy it if it must
// last.
const char *getOpenALLibraryName();
} // namespace OpenAL
