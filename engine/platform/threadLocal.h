#pragma once

// A hot per-thread variable: every library holding one is loaded with the
// program, never opened later, so its slot is reached without a lookup call.
#define KV_FAST_THREAD_LOCAL thread_local __attribute__((tls_model("initial-exec")))
