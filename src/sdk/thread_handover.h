#pragma once
// Hand-overs between threads that pass through code the thread sanitizer cannot see: Qt is not
// built with it, so a task started on QThreadPool, a QFuture wait and a queued signal's event
// order memory without any synchronisation the sanitizer knows of. The thread that hands over
// marks a release on an address, the thread that takes over an acquire on the same address; the
// hand-over itself (pool start, task end, event delivery) must already order the two.
//
// What Qt creates on the way, after the release (the pool's task object, a queued event's copy
// of the arguments), is touched by our own inline code on both sides, so the handing thread does
// not record its accesses while it makes them (SCANVALE_HANDOVER_UNTRACKED_BEGIN/END around the
// start or the emit). Everything is empty in builds without the thread sanitizer.

#if defined(__SANITIZE_THREAD__)
#define SCANVALE_TSAN_ENABLED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SCANVALE_TSAN_ENABLED 1
#endif
#endif

#ifdef SCANVALE_TSAN_ENABLED
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#define SCANVALE_HANDOVER_RELEASE(address) __tsan_release(static_cast<void *>(address))
#define SCANVALE_HANDOVER_ACQUIRE(address) __tsan_acquire(static_cast<void *>(address))
#define SCANVALE_HANDOVER_UNTRACKED_BEGIN() __tsan_ignore_thread_begin()
#define SCANVALE_HANDOVER_UNTRACKED_END() __tsan_ignore_thread_end()
#else
#define SCANVALE_HANDOVER_RELEASE(address) static_cast<void>(address)
#define SCANVALE_HANDOVER_ACQUIRE(address) static_cast<void>(address)
#define SCANVALE_HANDOVER_UNTRACKED_BEGIN() static_cast<void>(0)
#define SCANVALE_HANDOVER_UNTRACKED_END() static_cast<void>(0)
#endif
