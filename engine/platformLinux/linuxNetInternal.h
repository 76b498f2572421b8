// Pieces shared by the files of the Linux socket layer.
#pragma once

#include <netinet/in.h>

#include "platform/platformNet.h"

namespace Net {
namespace Internal {

// The error of the last failed call: WouldBlock for EAGAIN, EWOULDBLOCK and
// EINPROGRESS, else OtherError.
NetError lastError();

// Hands a record to the event sink; the record's size field says how much.
void postEvent(const void *record);

S32 journalMode();
// Playback: the next recorded value (0 when the journal ends). Record: appends.
U32 journalRead();
void journalWrite(U32 value);

void toSockAddr(const NetAddress *address, sockaddr_in *out);
void toNetAddress(const sockaddr_in *in, NetAddress *out);

// Bytes a socket could not take yet, sent in order ahead of anything later
// (linuxNetSendQueue.cpp). queueBytes copies them. flushQueue sends what the
// socket takes; false when the socket failed (its queue is then dropped).
bool hasQueuedBytes(S32 socket);
void queueBytes(S32 socket, const U8 *bytes, S32 count);
bool flushQueue(S32 socket);
void flushAllQueues();
void dropQueue(S32 socket);

// Serves the event-driven sockets and the host look-ups (Net::process;
// linuxNetTcp.cpp).
void processTcp();
// Stops watching a socket and cancels its host look-up.
void forgetSocket(S32 socket);
// Cancels every pending host look-up (Net::shutdown).
void cancelAllLookups();

} // namespace Internal
} // namespace Net
