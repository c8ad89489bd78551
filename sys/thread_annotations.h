// Clang's thread-safety attributes, so the compiler checks which lock guards
// which member (-Wthread-safety). Other compilers see nothing.
#pragma once

namespace lagwell {

#if defined(__clang__)
#define LAGWELL_TSA(x) __attribute__((x))
#else
#define LAGWELL_TSA(x)
#endif

#define CAPABILITY(x) LAGWELL_TSA(capability(x))
#define SCOPED_CAPABILITY LAGWELL_TSA(scoped_lockable)
#define GUARDED_BY(x) LAGWELL_TSA(guarded_by(x))
#define ACQUIRE(...) LAGWELL_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) LAGWELL_TSA(release_capability(__VA_ARGS__))
#define REQUIRES(...) LAGWELL_TSA(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) LAGWELL_TSA(locks_excluded(__VA_ARGS__))

}  // namespace lagwell
