/*
 * Wraps a PulseAudio context running on a threaded main loop. Connect starts the loop thread, then
 * waits under the loop lock until the context is ready or a timer fires. Sinks runs two
 * asynchronous queries and waits for each through Finish. Callbacks run on the loop thread, record
 * their results and signal the loop, waking the caller blocked in Wait.
 */
#include "sound/TPulseConnection.h"

#include <pulse/pulseaudio.h>
#include <pulse/thread-mainloop.h>

namespace {

void SignalLoop(pa_threaded_mainloop* loop) {
    pa_threaded_mainloop_signal(loop, 0);
}

struct TTimeout {
    pa_threaded_mainloop* loop;
    bool expired = false;
};

} // namespace

TPulseConnection::~TPulseConnection() {
    if (!fLoop) return;
    // The lock is taken only while the loop thread runs, and it is released before
    // pa_threaded_mainloop_stop, which must not be called with the lock held.
    if (fStarted) Lock();
    if (fContext) {
        // Detaching the callback keeps the state change that disconnect causes from signalling the
        // loop.
        pa_context_set_state_callback(fContext, nullptr, nullptr);
        pa_context_disconnect(fContext);
        pa_context_unref(fContext);
    }
    if (fStarted) {
        Unlock();
        pa_threaded_mainloop_stop(fLoop);
    }
    pa_threaded_mainloop_free(fLoop);
}

bool TPulseConnection::Connect(uint64_t timeoutUsec) {
    fLoop = pa_threaded_mainloop_new();
    if (!fLoop) return false;
    fContext = pa_context_new(pa_threaded_mainloop_get_api(fLoop), "Zr8");
    // Early failures leave fLoop and fContext set for the destructor to free. fStarted stays
    // false, so the destructor never stops a loop that never ran.
    if (!fContext) return false;
    pa_context_set_state_callback(
        fContext, [](pa_context*, void* loop) { SignalLoop(static_cast<pa_threaded_mainloop*>(loop)); },
        fLoop);
    // No autospawn: a program that finds no server stays silent rather than start one.
    if (pa_context_connect(fContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    // Holding the lock from before the start means the loop thread cannot run callbacks until Wait
    // releases it, so no signal is lost.
    Lock();
    if (pa_threaded_mainloop_start(fLoop) < 0) {
        Unlock();
        return false;
    }
    fStarted = true;
    TTimeout timeout{fLoop};
    // timeout lives on this stack, so the timer is freed before returning, and its callback cannot
    // touch timeout afterwards.
    pa_time_event* timer = pa_context_rttime_new(
        fContext, pa_rtclock_now() + timeoutUsec,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* t = static_cast<TTimeout*>(data);
            t->expired = true;
            SignalLoop(t->loop);
        },
        &timeout);
    bool ready = false;
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(fContext);
        if (state == PA_CONTEXT_READY) {
            ready = true;
            break;
        }
        // A failed or terminated context ends the wait with ready still false, as does an expired
        // timer.
        if (!PA_CONTEXT_IS_GOOD(state) || timeout.expired) break;
        Wait();
    }
    if (timer) pa_threaded_mainloop_get_api(fLoop)->time_free(timer);
    Unlock();
    return ready;
}

std::vector<TPulseConnection::TSink> TPulseConnection::Sinks() {
    struct TQuery {
        pa_threaded_mainloop* loop;
        std::string defaultName;
        std::vector<TSink> sinks;
    } query{fLoop, {}, {}};
    std::vector<TSink> result;
    if (!fContext) return result;
    Lock();
    Finish(pa_context_get_server_info(
        fContext,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* q = static_cast<TQuery*>(data);
            if (info && info->default_sink_name) q->defaultName = info->default_sink_name;
            SignalLoop(q->loop);
        },
        &query));
    Finish(pa_context_get_sink_info_list(
        fContext,
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* q = static_cast<TQuery*>(data);
            // The list callback is called once per sink and once more with eol set. Each call
            // signals, and Finish checks whether the operation has ended.
            if (eol == 0 && info)
                q->sinks.push_back({info->name ? info->name : "",
                                    info->description ? info->description : "",
                                    info->channel_map.channels});
            SignalLoop(q->loop);
        },
        &query));
    Unlock();
    // The default sink goes first and the others keep their order: with sinks A, B, C and default
    // B, the result is B, A, C.
    for (const TSink& sink : query.sinks)
        if (sink.name == query.defaultName) result.push_back(sink);
    for (const TSink& sink : query.sinks)
        if (sink.name != query.defaultName) result.push_back(sink);
    return result;
}

void TPulseConnection::Lock() {
    pa_threaded_mainloop_lock(fLoop);
}

void TPulseConnection::Unlock() {
    pa_threaded_mainloop_unlock(fLoop);
}

void TPulseConnection::Wait() {
    pa_threaded_mainloop_wait(fLoop);
}

void TPulseConnection::Finish(pa_operation* operation) {
    if (!operation) return;
    // The wait also ends when the context fails, since the operation might then never complete.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING &&
           PA_CONTEXT_IS_GOOD(pa_context_get_state(fContext)))
        Wait();
    pa_operation_unref(operation);
}
