// How the engine tells a front end that a worker has ended on an error.
#pragma once

namespace lagwell {

class RelayEvents {
public:
    virtual ~RelayEvents() = default;

    // Called on the failing worker's thread, after the error text is set,
    // once per worker that ends by itself. Must return at once: hand the
    // news to the front end's own thread (a queued call, an eventfd) and
    // stop the relay there, never here.
    virtual void WorkerFailed() = 0;
};

}  // namespace lagwell
