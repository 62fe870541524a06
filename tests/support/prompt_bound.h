#pragma once
// How long a call that must return at once, or at its own short time-out, may take in a test on
// a loaded two-core machine under the sanitizers. An upper bound on elapsed time only tells such
// a call from one that waits for something long (a time-out a test sets to a minute, a device
// that never answers, for ever), never a fast machine from a slow one.
constexpr int kPromptOnALoadedMachineMs = 10000;
// A time-out long enough that waiting it out cannot pass for a prompt return.
constexpr int kLongTimeoutMs = 60000;
