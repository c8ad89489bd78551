// A worker thread that cannot be started ends the capture with its step.
//
// Thread creation is made to fail by this test program's own pthread_create,
// which the dynamic linker puts in front of the C library's (and of a
// sanitizer's): it passes every call on, except the one a test has chosen to
// refuse as the system does when it runs out of threads. A cap on the
// address space would refuse a real stack instead, but the sanitizers
// reserve address space far beyond any cap worth setting, and a limit on the
// number of processes does not bind root; this way the case runs in every
// build.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "relay_fixture.h"

namespace lagwell {

namespace {

// Thread starts to let through before refusing one; -1 refuses none.
std::atomic<int> g_startsBeforeRefusal{-1};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                              void* argument) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    int left = g_startsBeforeRefusal.load();
    while (left >= 0 && !g_startsBeforeRefusal.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) return EAGAIN;
    return real(thread, attributes, body, argument);
}

namespace relaytest {
namespace {

using WorkerStartTest = RelayTest;

// Whichever worker fails to start, the relay has stopped before it answers:
// the worker that did start is joined, the sockets are closed and the
// captured packet is free again.
TEST_F(WorkerStartTest, WorkerThatCannotStartEndsTheCaptureWithItsStep) {
    const std::string text = "Can't start worker thread\r\nerr=" + std::to_string(EAGAIN) + ".";
    for (int startsBefore : {0, 1}) {
        SCOPED_TRACE(startsBefore == 0 ? "first worker" : "second worker");
        ASSERT_TRUE(relay.Start(Endpoints()).ok());
        client.SendTo(localPort, Payload(10, 1));
        ASSERT_TRUE(WaitReadable(relay.LocalSocket()));

        g_startsBeforeRefusal.store(startsBefore);
        const StepResult result = relay.CaptureClient();
        const int unused = g_startsBeforeRefusal.exchange(-1);

        EXPECT_EQ(unused, -1) << "the relay started fewer threads than expected";
        EXPECT_EQ(static_cast<int>(result.step), static_cast<int>(Step::kCaptureWorkerStart));
        EXPECT_EQ(result.error, EAGAIN);
        EXPECT_EQ(result.text, text);
        EXPECT_EQ(StepFailureMessage(result), "ERROR on step 4 !!!\r\n" + text);
        EXPECT_EQ(relay.ErrorText(), text);
        ExpectIdle();
        Bytes got;
        EXPECT_FALSE(peer.Receive(got, 300)) << "a datagram left";
        EXPECT_EQ(events.Failures(), 0);
        relay.Stop();
        ExpectIdle();
    }
}

}  // namespace
}  // namespace relaytest

}  // namespace lagwell
